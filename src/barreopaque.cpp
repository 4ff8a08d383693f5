#include "barreopaque.h"

#include <QApplication>
#include <QImage>
#include <QRegion>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

namespace {

// Vrai si le style peint chaque pixel d'une barre de défilement comme `barre`, sa poignée en
// haut ou en bas : une barre témoin de même style et de même palette, peinte sur une image
// transparente, n'en doit laisser aucun. Une feuille de style pourrait viser la vraie barre et
// pas la témoin : on ne conclut pas.
bool peintChaquePixel(const QScrollBar *barre)
{
    QStyle *style = barre->style();
    if (!qApp->styleSheet().isEmpty() || style != QApplication::style()
        || style->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, barre))
        return false;
    QScrollBar temoin(barre->orientation());
    temoin.setPalette(barre->palette());
    temoin.setRange(0, 100);
    temoin.setPageStep(20);
    const int epaisseur = style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, barre);
    temoin.resize(
        barre->orientation() == Qt::Vertical ? QSize(epaisseur, 120) : QSize(120, epaisseur));
    QImage image(temoin.size(), QImage::Format_ARGB32_Premultiplied);
    for (const int valeur : { 0, 100 }) {
        temoin.setValue(valeur);
        image.fill(Qt::transparent);
        temoin.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        for (int y = 0; y < image.height(); ++y) {
            const QRgb *ligne = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(ligne[x]) != 255)
                    return false;
        }
    }
    return true;
}

}

bool rendreOpaqueSiPossible(QScrollBar *barre)
{
    if (!peintChaquePixel(barre))
        return false;
    barre->setAttribute(Qt::WA_OpaquePaintEvent);
    return true;
}
