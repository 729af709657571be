// Feeds one answer of the service to every reader that takes the service's
// bytes: the envelope and object reader, the records straight from the bytes,
// and the records through QJsonDocument. Readers may refuse the input with
// their own errors; anything else (a crash, a sanitizer report, another
// exception) is a finding.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>

#include "api.h"
#include "lector_json.h"
#include "models.h"

using namespace lunavox;

namespace {

template <class F>
void tolerar(F&& leer) {
    try {
        leer();
    } catch (const ApiError&) {
    } catch (const ErrorLectura&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    // A copy the size of the input exactly, so a read past its end is seen.
    const QByteArray cuerpo(reinterpret_cast<const char*>(datos), qsizetype(largo));
    for (const int codigo : {200, 404}) {
        tolerar([&] { Api::leerRespuesta(codigo, cuerpo); });
        tolerar([&] { Api::leerCanciones(codigo, cuerpo); });
        tolerar([&] { Api::leerHome(codigo, cuerpo); });
        tolerar([&] { Api::leerAlbum(codigo, cuerpo); });
        tolerar([&] { Api::leerPlaylist(codigo, cuerpo); });
    }
    const QJsonDocument doc = QJsonDocument::fromJson(cuerpo);
    if (doc.isObject()) {
        const QJsonObject o = doc.object();
        tolerar([&] { Song::fromJson(o); });
        tolerar([&] { Playlist::fromJson(o); });
        tolerar([&] { User::fromJson(o); });
        tolerar([&] { Perfil::fromJson(o); });
        tolerar([&] { PerfilCompleto::fromJson(o); });
        tolerar([&] { Work::fromJson(o); });
        tolerar([&] { Album::fromJson(o); });
        tolerar([&] { Artist::fromJson(o); });
        tolerar([&] { Comentario::fromJson(o); });
        tolerar([&] { Notificacion::fromJson(o); });
        tolerar([&] { HomeData::fromJson(o); });
        tolerar([&] { SongDetail::fromJson(o); });
        tolerar([&] { Resumen::fromJson(o); });
        tolerar([&] { songsFrom(o.value(QStringLiteral("songs"))); });
    } else if (doc.isArray()) {
        tolerar([&] { songsFrom(doc.array()); });
    }
    return 0;
}
