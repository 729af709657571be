#pragma once

#include <QString>

#include "plataforma/base_datos_local.h"

namespace lunavox::linux_ {

// The local database of the media session: fetched artwork as files under
// $XDG_CACHE_HOME/lunavox-music/portadas, named by a hash of the address they
// came from (never by anything the service sent). The oldest unused entries go
// once there are more than kMaximo.
class CachePortadas : public plataforma::BaseDatosLocal {
public:
    static constexpr int kMaximo = 200;

    CachePortadas();
    explicit CachePortadas(QString carpeta);

    std::optional<QString> archivo(const QString& clave) override;
    std::optional<QString> guardar(const QString& clave, const QByteArray& datos) override;
    void vaciar() override;

    const QString& carpeta() const { return _carpeta; }
    static QString carpetaPorDefecto();

private:
    QString _ruta(const QString& clave) const;
    void _podar();

    QString _carpeta;
};

}  // namespace lunavox::linux_
