/*
 * Delegates the sum to segment::avecSomme, with an explicit length so zero bytes don't cut the
 * body short.
 */
#include "tramesattendues.h"

#include "trame.h"

QByteArray avecSomme(const QByteArray &corps)
{
    return QByteArray::fromStdString(
        segment::avecSomme(std::string_view(corps.constData(), std::size_t(corps.size()))));
}
