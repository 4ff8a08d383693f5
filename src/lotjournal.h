#ifndef LOTJOURNAL_H
#define LOTJOURNAL_H

#include <QObject>
#include <QTextCursor>

class QTextEdit;

// Au plein débit de la ligne, la mise en page du journal replaçait à chaque réponse une
// soixantaine de blocs déjà placés, et la vue défilait à chaque fois : plus que tout le reste
// d'une réponse, pour une peinture qui n'en montre qu'une sur cinq. Les réponses d'un même
// intervalle entrent donc dans le document dès leur arrivée, mais dans un seul bloc
// d'édition : la mise en page et le suivi de la fin ne se font qu'à sa fermeture, juste avant
// la peinture, ou dès que quelqu'un regarde ou touche le journal (clic, molette, touche,
// capture), pour qu'il ne trouve jamais une mise en page en retard.
class LotJournal : public QObject
{
public:
    // Une fenêtre qui se ferme ne met plus rien en page : le lot ouvert meurt avec le document.
    explicit LotJournal(QTextEdit *journal);

    // Ouvre le lot s'il ne l'est pas. Rend vrai si le journal suit sa fin : sa vue la montre, ou
    // la montrait avant que la mise en page ne l'allonge.
    bool ouvrir();
    // Met le document en page, et amène la vue à la fin si elle la suivait.
    void fermer();
    bool estOuvert() const { return mOuvert; }

protected:
    bool eventFilter(QObject *objet, QEvent *evenement) override;

private:
    bool vueEnBas() const;
    void allerEnBas();

    QTextEdit *mJournal;
    QTextCursor mCurseur;
    bool mOuvert = false;
    bool mSuivreFin = true;
};

#endif
