/*
 * Answers typed reads from a map of QVariants, giving a value only when it is stored under the
 * type asked for, so a key with the wrong type reads as absent. Four getters share deTipo, while
 * real also takes whole numbers. The last function puts a new store in the registry and hands the
 * test a pointer to it.
 */
#include "almacen_memoria.h"

#include "plataforma/registro.h"

namespace lunavox::pruebas {

namespace {
template <class T>
std::optional<T> deTipo(const QMap<QString, QVariant>& m, const QString& c) {
    auto it = m.find(c);
    // Compares the exact type because QVariant would otherwise convert, turning the text "5" into
    // the number 5.
    if (it == m.end() || it->metaType() != QMetaType::fromType<T>()) return std::nullopt;
    return it->value<T>();
}
}  // namespace

std::optional<QString> AlmacenMemoria::texto(const QString& c) const {
    return deTipo<QString>(valores, c);
}
std::optional<bool> AlmacenMemoria::booleano(const QString& c) const {
    return deTipo<bool>(valores, c);
}
std::optional<qint64> AlmacenMemoria::entero(const QString& c) const {
    return deTipo<qint64>(valores, c);
}
std::optional<double> AlmacenMemoria::real(const QString& c) const {
    auto it = valores.find(c);
    if (it == valores.end()) return std::nullopt;
    // A stored qint64 is widened, so 3 reads as 3.0; text and booleans are still refused.
    if (it->metaType() == QMetaType::fromType<double>() || it->metaType() == QMetaType::fromType<qint64>())
        return it->toDouble();
    return std::nullopt;
}
std::optional<QStringList> AlmacenMemoria::textos(const QString& c) const {
    return deTipo<QStringList>(valores, c);
}

AlmacenMemoria* registrarAlmacenMemoria() {
    auto almacen = std::make_unique<AlmacenMemoria>();
    // Taken before the move, which gives up ownership; the caller must not delete the pointer.
    auto* p = almacen.get();
    plataforma::Registro::i().registrar<plataforma::AlmacenClaves>(std::move(almacen));
    return p;
}

}  // namespace lunavox::pruebas
