#ifndef JOURNAL_H
#define JOURNAL_H

#include <QObject>
#include <QString>
#include <QTextCursor>

class Cadence;
class QTextEdit;

// Tout ce que la console écrit au journal passe par ici : des lignes en texte brut, horodatées
// ou non, un document borné qui dit ce qu'il retire, une peinture par intervalle quand les
// réponses se suivent, et une vue qui suit la fin tant que l'opérateur n'est pas remonté.
//
// Au plein débit de la ligne, la mise en page du journal replaçait à chaque réponse une
// soixantaine de blocs déjà placés, et la vue défilait à chaque fois : plus que tout le reste
// d'une réponse, pour une peinture qui n'en montre qu'une sur cinq. Les réponses d'un même
// intervalle entrent donc dans le document dès leur arrivée, mais dans un seul bloc d'édition,
// le lot : la mise en page et le suivi de la fin ne se font qu'à sa fermeture, juste avant la
// peinture, ou dès que quelqu'un regarde ou touche le journal (clic, molette, touche, capture),
// pour qu'il ne trouve jamais une mise en page en retard.
class Journal : public QObject
{
public:
    // Le journal vit avec sa vue : une fenêtre qui se ferme ne met plus rien en page, le lot
    // ouvert meurt avec le document. Ses peintures passent par `cadence`.
    Journal(QTextEdit *vue, Cadence *cadence);

    // Comme QTextEdit::append, mais en texte brut : une réponse de lampadaire ne doit jamais
    // être lue comme du HTML. `ligne` peut en tenir plusieurs, séparées par
    // QChar::ParagraphSeparator (pas '\n' : un '\r' reçu juste avant s'y fondrait) ; elles
    // entrent en une seule modification du document.
    void ecrire(const QString &ligne);
    void ecrireHorodatee(const QString &message);
    // « jj/mm/aaaa hh:mm:ss : », d'une seule lecture de l'horloge : à minuit, la date et l'heure
    // sont du même instant.
    static QString horodatage();

protected:
    bool eventFilter(QObject *objet, QEvent *evenement) override;

private:
    // Ouvre le lot s'il ne l'est pas. Rend vrai si le journal suit sa fin : sa vue la montre, ou
    // la montrait avant que la mise en page ne l'allonge.
    bool ouvrirLot();
    // Met le document en page, et amène la vue à la fin si elle la suivait.
    void fermerLot();
    void retirerLignesAnciennes(bool enBas);
    bool vueEnBas() const;
    void allerEnBas();

    QTextEdit *mVue;
    Cadence *mCadence;
    QTextCursor mCurseurLot;
    bool mLotOuvert = false;
    bool mSuivreFin = true;
};

#endif
