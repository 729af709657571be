#pragma once

class QNetworkAccessManager;

namespace lunavox {

// The one network client for pictures: covers, avatars and the media
// controls' artwork. The service client and the downloads keep their own.
// It follows only redirects that are no less safe.
QNetworkAccessManager& redImagenes();

}  // namespace lunavox
