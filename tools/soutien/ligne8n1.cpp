/*
 * Applies the same five settings by two routes, directly on a QSerialPort or through a Voilien, so
 * a change to one list must be repeated in the other.
 */
#include "ligne8n1.h"

#include "voilien.h"

#include <QSerialPort>

void regler8N1(QSerialPort &port)
{
    port.setBaudRate(QSerialPort::Baud9600);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
}

int initialiser8N1(Voilien &lien)
{
    return lien.initialiser(QSerialPort::Baud9600, QSerialPort::Data8, QSerialPort::NoParity,
        QSerialPort::OneStop, QSerialPort::NoFlowControl);
}
