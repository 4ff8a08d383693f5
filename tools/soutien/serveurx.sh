# Sourcé par les scripts qui montrent de vraies fenêtres : un serveur X virtuel à soi, sur un
# affichage libre que Xvfb choisit lui-même (-displayfd écrit son numéro une fois prêt).
#   demarrer_xvfb ECRAN DOSSIER [options de Xvfb...]
# exporte DISPLAY et pose xvfb_pid ; le numéro et la sortie d'erreur du serveur restent dans
# DOSSIER. En cas d'échec, imprime cette sortie d'erreur et rend 1. arreter_xvfb l'arrête.

demarrer_xvfb() {
    local ecran=$1 dossier=$2
    shift 2
    Xvfb -displayfd 3 -screen 0 "$ecran" -nolisten tcp "$@" 3>"$dossier/affichage" \
        2>"$dossier/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 150); do
        [[ -s "$dossier/affichage" ]] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [[ ! -s "$dossier/affichage" ]]; then
        cat "$dossier/xvfb.log" >&2
        arreter_xvfb
        return 1
    fi
    export DISPLAY=":$(tr -d '\n' <"$dossier/affichage")"
}

arreter_xvfb() {
    if [[ -n "${xvfb_pid:-}" ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    xvfb_pid=""
}
