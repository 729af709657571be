/*
 * Shows a text and its link in a dialog and finishes the coroutine when the dialog closes. The
 * call builds the widgets, connects the buttons, opens the dialog without blocking the event loop
 * and then suspends. Copying leaves the dialog open, while opening the link or closing ends it and
 * resumes the caller.
 */
#include "hoja_compartir_dialogo.h"

#include <qcoro/qcorosignal.h>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "plataforma/abridor_url.h"
#include "plataforma/portapapeles.h"
#include "plataforma/registro.h"

namespace lunavox::linux_ {

QCoro::Task<> HojaCompartirDialogo::compartir(QString texto, QUrl direccion) {
    // If the window is already gone, the QPointer gives null and the dialog simply has no parent.
    QPointer<QDialog> dialogo = new QDialog(_ventana);
    dialogo->setAttribute(Qt::WA_DeleteOnClose);
    dialogo->setWindowTitle(QStringLiteral("Compartir"));
    dialogo->setObjectName(QStringLiteral("hojaCompartir"));

    auto* capa = new QVBoxLayout(dialogo);
    auto* etiqueta = new QLabel(texto, dialogo);
    etiqueta->setTextFormat(Qt::PlainText);  // titles come from the service
    etiqueta->setWordWrap(true);
    capa->addWidget(etiqueta);

    auto* enlace = new QLabel(direccion.toString(), dialogo);
    enlace->setTextFormat(Qt::PlainText);
    enlace->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    enlace->setAccessibleName(QStringLiteral("Enlace"));
    capa->addWidget(enlace);

    auto* botones = new QDialogButtonBox(dialogo);
    auto* copiar = botones->addButton(QStringLiteral("Copiar enlace"), QDialogButtonBox::ActionRole);
    auto* abrir = botones->addButton(QStringLiteral("Abrir en el navegador"), QDialogButtonBox::ActionRole);
    auto* cerrar = botones->addButton(QStringLiteral("Cerrar"), QDialogButtonBox::RejectRole);
    capa->addWidget(botones);

    const QString enlaceTexto = direccion.toString();
    QObject::connect(copiar, &QPushButton::clicked, dialogo, [dialogo, copiar, enlaceTexto] {
        if (auto* p = plataforma::servicio<plataforma::Portapapeles>()) p->copiar(enlaceTexto);
        copiar->setText(QStringLiteral("Enlace copiado"));
    });
    // An address that admitida refuses only disables the browser button; the link can still be
    // copied.
    const bool abrible = plataforma::AbridorUrl::admitida(direccion);
    abrir->setEnabled(abrible);
    QObject::connect(abrir, &QPushButton::clicked, dialogo, [dialogo, direccion] {
        if (auto* a = plataforma::servicio<plataforma::AbridorUrl>()) a->abrir(direccion);
        dialogo->accept();
    });
    // The button box's own rejected signal is not connected, so this button needs its direct
    // connection.
    QObject::connect(cerrar, &QPushButton::clicked, dialogo, &QDialog::reject);

    dialogo->open();
    // Accepting and rejecting both emit finished, so either one resumes here. WA_DeleteOnClose
    // disposes of the dialog on closing, so code added after this wait must not rely on it still
    // existing.
    co_await qCoro(dialogo.data(), &QDialog::finished);
}

}  // namespace lunavox::linux_
