/*
 * Launches coroutines that nobody awaits and checks how they end: an exception must come out as
 * one tagged debug line, and a wait for a signal must end once, even when the emitter is deleted.
 * The tests run the event loop themselves, since nothing suspended resumes without it.
 */
#include <qcoro/qcorotimer.h>
#include <QtTest>
#include <stdexcept>

#include "api.h"
#include "lanzar.h"
#include "senal.h"

// Lets an exception pointer travel in a test data column.
Q_DECLARE_METATYPE(std::exception_ptr)

using namespace lunavox;

namespace {

class Emisor : public QObject {
    Q_OBJECT
signals:
    void cambio();
};

QCoro::Task<> fallar(std::exception_ptr fallo) {
    // Suspends first, so the exception is thrown after `lanzar` has returned rather than inside
    // the call.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    std::rethrow_exception(fallo);
}

}  // namespace

class TstLanzar : public QObject {
    Q_OBJECT

private slots:
    // What a task left alone throws reaches the debug output, tagged, and
    // nothing else.
    void registraLoQueLanza_data() {
        QTest::addColumn<std::exception_ptr>("fallo");
        QTest::addColumn<QString>("linea");
        QTest::newRow("error del servicio")
            << std::make_exception_ptr(ApiError(QStringLiteral("Sin conexión a internet."), 0, true))
            << "Prueba: Sin conexión a internet.";
        QTest::newRow("otra excepción")
            << std::make_exception_ptr(std::runtime_error("respuesta rota")) << "Prueba: respuesta rota";
        QTest::newRow("cualquier cosa") << std::make_exception_ptr(7) << "Prueba: error desconocido";
    }
    void registraLoQueLanza() {
        QFETCH(std::exception_ptr, fallo);
        QFETCH(QString, linea);
        // The test also fails if this exact line never arrives, so it must be set before
        // launching.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(linea));
        lanzar("Prueba", fallar(fallo));
        QTest::qWait(50);
    }

    // A signal emitted twice before the wait resumes ends the wait once; the
    // second emission finds nothing waiting.
    void proximaSenalUnaVez() {
        Emisor emisor;
        int vueltas = 0;
        // The lambda captures nothing: a coroutine's frame keeps its parameters, but not the
        // closure, which may be gone when it resumes.
        auto espera = [](Emisor* e, int* n) -> QCoro::Task<> {
            co_await proximaSenal(e, &Emisor::cambio);
            ++*n;
        };
        lanzar("Prueba", espera(&emisor, &vueltas));
        emit emisor.cambio();
        emit emisor.cambio();
        QTRY_COMPARE(vueltas, 1);
        QTest::qWait(20);
        QCOMPARE(vueltas, 1);
    }

    void proximaSenalTerminaConElEmisor() {
        auto* emisor = new Emisor;
        bool fin = false;
        auto espera = [](Emisor* e, bool* f) -> QCoro::Task<> {
            co_await proximaSenal(e, &Emisor::cambio);
            *f = true;
        };
        lanzar("Prueba", espera(emisor, &fin));
        // Deleted while the coroutine is suspended on it, so the wait must end without any
        // emission.
        delete emisor;
        QTRY_VERIFY(fin);
    }
};

QTEST_GUILESS_MAIN(TstLanzar)
#include "tst_lanzar.moc"
