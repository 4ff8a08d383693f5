#!/usr/bin/env python3
# Écrit les graines de fuzz/corpus/. Chaque graine est une liste de morceaux, tels que le
# lampadaire les écrit l'un après l'autre ; la cible lit la taille de chaque morceau dans les
# deux derniers octets qui restent (FuzzedDataProvider, octet fort en dernier) et ses octets en
# tête. Relancer ce script réécrit les graines à l'identique.
import os
import sys


def checksum(corps):
    x = 0
    for o in corps:
        x ^= o
    return b"%x" % x


def reponse(adresse, ordre, data):
    corps = b"%s;%s;%s;" % (adresse, ordre, data)
    return corps + checksum(corps) + b"\n"


def graine(morceaux):
    queue = b""
    for m in morceaux:
        assert 1 <= len(m) <= 4000
        v = len(m) - 1
        # Lue depuis la fin : octet fort puis octet faible, morceau après morceau.
        queue = bytes([v & 0xFF, v >> 8]) + queue
    return b"".join(morceaux) + queue


mesure = reponse(b"1", b"AMP", b"100")
graines = {
    "mesure": [mesure],
    "relais-puis-mesure": [reponse(b"1", b"REL", b"ON") + reponse(b"1", b"AMP", b"12.5")],
    "toutes-les-reponses": [
        b"".join(reponse(b"%d" % a, o, d) for a, (o, d) in enumerate([
            (b"REL", b"OFF"), (b"DIM", b"100"), (b"MOD", b"AUTO"), (b"RTC", b"1705320000"),
            (b"OFS", b"30"), (b"MAX", b"20"), (b"EST", b"False"), (b"AMP", b"9.5")]))
    ],
    "mesure-coupee": [b"1;AM", b"P;9.", b"5;1b", b"\n"],
    # Une coupe après une fin de ligne : le reste attend la fin de la ligne suivante.
    "fin-de-ligne-au-milieu": [mesure + b"2;AMP;-5", b";0\n"],
    "longue-ligne": [b"A" * 1500, mesure],
    "ligne-de-1024-puis-1025": [b"B" * 1024, b"\n", b"C" * 1025, b"\n" + mesure],
    "octets-nuls": [b"1;AMP;1\x0000;0\n\x00\x00\n", b"\x00;AMP;\x00\n"],
    "utf8-invalide": [b"1;AMP;\xff\xfe;\xc3(\n\xe2\x82;Re\xc3\xa7u :\xf0\x9f\x92\xa1\n"],
    "retours-chariot": [b"1;AMP;100;67\r\n\r\r\n1;AMP;7\r;x\n",
        b"1;\xe2\x80\xa9AMP;\xef\xb7\x90;\xef\xb7\x91\n"],
    "balises": [b"<b>1</b>;AMP;<img src=x>;&amp;\n<!-- -->;<table>;</p>\n"],
    "nombres": [reponse(b"1", b"AMP", b"inf") + reponse(b"1", b"AMP", b"nan")
        + reponse(b"1", b"AMP", b"3.4e38") + reponse(b"1", b"AMP", b"-1e-45")
        + reponse(b"1", b"AMP", b"0x10") + reponse(b"1", b"AMP", b" 7")],
    "lignes-courtes": [b"\n\n;\n;;\n1;AMP\n1;AMP;\n"],
}

dossier = os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), "corpus")
os.makedirs(dossier, exist_ok=True)
for nom, morceaux in graines.items():
    with open(os.path.join(dossier, nom), "wb") as f:
        f.write(graine(morceaux))
