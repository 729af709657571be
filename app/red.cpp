/*
 * Builds the client on the first call and returns that same object each time after, never deleting
 * it.
 */
#include "red.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace lunavox {

QNetworkAccessManager& redImagenes() {
    static QNetworkAccessManager* red = [] {
        auto* r = new QNetworkAccessManager;
        r->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        return r;
    }();
    return *red;
}

}  // namespace lunavox
