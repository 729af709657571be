// Community endpoints: comment threads with one level of replies, reports
// and the shared chat room.
#include <cctype>
#include <set>

#include "api.h"
#include "util.h"

namespace servicio {

namespace {

// Handles comment threads, reports on comments and the chat room, reading each message together
// with its author's profile through one shared column list. Threads stay one level deep because
// comentar files an answer under the top comment of its thread and comentarios nests answers
// there. A new message is inserted first and then read back with the same columns as the lists, so
// both have the same shape. Replies and mentions notify the other user with an excerpt, which is
// cut by UTF-8 characters, never in the middle of one.
std::string extracto(const std::string& texto, size_t maximo = 80) {
    if (longitudUtf8(texto) <= maximo) return texto;
    std::string r;
    size_t n = 0;
    for (size_t i = 0; i < texto.size(); ++i) {
        if ((static_cast<unsigned char>(texto[i]) & 0xC0) != 0x80 && ++n > maximo) break;
        r += texto[i];
    }
    return r + "…";
}

// Queries using this must name the message table cm and the user table u. The chat queries add
// plantilla straight after it and read it as column 8, so a change in the width of SQL_PERFIL
// moves that index too.
#define SQL_COMENTARIO " cm.id, cm.body, cm.created_at," SQL_PERFIL
}  // namespace

Json Api::comentarios(Peticion& p) {
    int64_t cancion = p.idRuta(1, "No encontramos esa canción.");
    cancionPorId(cancion, p);
    // Taken once and passed along, so all the comments in a reply are measured against the same
    // moment.
    int64_t t = ahora();
    auto st =
        _db.preparar("SELECT" SQL_COMENTARIO
                     "FROM comments cm JOIN users u ON u.id = cm.user_id "
                     "WHERE cm.song_id = ? AND cm.parent_id IS NULL ORDER BY cm.created_at DESC, cm.id DESC "
                     "LIMIT 200");
    st.con(cancion);
    Json lista = Json::array();
    while (st.fila()) {
        Json c = comentarioDe(st, p, t);
        Json respuestas = Json::array();
        // Runs once per thread, for at most 200 threads. Replies go oldest first so they read as a
        // conversation, while the threads themselves go newest first, and the number of replies
        // has no limit.
        auto r = _db.preparar("SELECT" SQL_COMENTARIO
                              "FROM comments cm JOIN users u ON u.id = cm.user_id "
                              "WHERE cm.parent_id = ? ORDER BY cm.created_at, cm.id");
        r.con(st.entero(0));
        while (r.fila())
            respuestas.push_back(comentarioDe(r, p, t));
        c["replies"] = std::move(respuestas);
        lista.push_back(std::move(c));
    }
    return {{"comments", std::move(lista)}};
}

Json Api::comentar(Peticion& p) {
    const Usuario& u = p.cuenta();
    int64_t cancion = p.idRuta(1, "No encontramos esa canción.");
    Json laCancion = cancionPorId(cancion, p);
    std::string texto = textoDelCuerpo(p, "body", true, limites::kComentario, "un comentario");
    if (longitudUtf8(texto) < 2) throw ErrorApi(400, "El comentario es demasiado corto.");
    std::optional<int64_t> padre;
    std::optional<int64_t> autorPadre;
    if (auto it = p.cuerpo.find("parent_id"); it != p.cuerpo.end() && !it->is_null()) {
        if (!it->is_number_integer()) throw ErrorApi(400, "El comentario al que respondes no es válido.");
        auto st = _db.preparar("SELECT id, song_id, parent_id, user_id FROM comments WHERE id = ?");
        st.con(it->get<int64_t>());
        // A parent that belongs to another song is answered like one that does not exist;
        // otherwise a reply could be attached to a thread on a different page.
        if (!st.fila() || st.entero(1) != cancion)
            throw ErrorApi(404, "No encontramos el comentario al que respondes.");
        // Threads are one level deep: answering a reply answers its thread.
        padre = st.nulo(2) ? st.entero(0) : st.entero(2);
        // This is the author of the comment actually answered, not of the thread. If comment 12 is
        // a reply under comment 7, answering 12 stores 7 as the parent but notifies whoever wrote
        // 12.
        autorPadre = st.entero(3);
    }
    int64_t t = ahora();
    _db.preparar(
           "INSERT INTO comments (song_id, user_id, parent_id, body, created_at) VALUES (?, ?, ?, ?, ?)")
        .con(cancion, u.id, padre, texto, t)
        .ejecutar();
    // Has to be read before anything else is inserted, because the last id belongs to the
    // connection and a later insert would replace it.
    int64_t id = _db.ultimoId();
    if (autorPadre && *autorPadre != u.id)
        notificar(*autorPadre, "comment_reply", u.displayName + " ha respondido a tu comentario",
                  "«" + extracto(texto) + "» en «" + laCancion["title"].get<std::string>() + "»",
                  "/song/" + std::to_string(cancion));
    auto st = _db.preparar("SELECT" SQL_COMENTARIO
                           "FROM comments cm JOIN users u ON u.id = cm.user_id WHERE cm.id = ?");
    st.con(id);
    st.fila();
    Json c = comentarioDe(st, p, t);
    c["replies"] = Json::array();
    c["parentId"] = padre ? Json(*padre) : Json(nullptr);
    p.estado = 201;
    return {{"comment", std::move(c)}};
}

Json Api::denunciar(Peticion& p) {
    const Usuario& u = p.cuenta();
    int64_t id = p.idRuta(1, "No encontramos ese comentario.");
    std::string motivo = textoDelCuerpo(p, "reason", true, limites::kMotivo, "el motivo");
    if (motivo.empty()) throw ErrorApi(400, "Cuéntanos por qué lo denuncias.");
    auto st = _db.preparar("SELECT user_id FROM comments WHERE id = ?");
    st.con(id);
    if (!st.fila()) throw ErrorApi(404, "No encontramos ese comentario.");
    if (st.entero(0) == u.id) throw ErrorApi(400, "No puedes denunciar tu propio comentario.");
    // A repeated report from the same user is ignored instead of raising an error, and the first
    // reason stays. The change count afterwards tells the two cases apart and selects the message.
    _db.preparar(
           "INSERT OR IGNORE INTO reports (comment_id, user_id, reason, created_at) VALUES (?, ?, ?, ?)")
        .con(id, u.id, motivo, ahora())
        .ejecutar();
    if (_db.cambios() == 0)
        return {{"msg", "Ya nos habías avisado de este comentario. Lo estamos revisando."}};
    return {{"msg", "Gracias por avisar. El equipo de moderación lo revisará."}};
}

Json Api::chat(Peticion& p) {
    // Zero stands for "no position yet", so after=0 acts like a missing parameter and gives the
    // latest messages.
    int64_t despues = 0;
    if (auto a = p.parametro("after"); a && !a->empty()) {
        auto n = leerEntero(*a);
        if (!n || *n < 0) throw ErrorApi(400, "El parámetro «after» no es válido.");
        despues = *n;
    }
    // The inner query takes the newest 50 and the outer one turns them round, since ORDER BY 1
    // sorts by the first column, the id. Both forms therefore return messages in ascending order.
    // With after=120 the reply starts at the next id above 120 and holds up to 100, so a client
    // that fell behind can continue from the last id it received.
    const char* sqlUltimos = "SELECT * FROM (SELECT" SQL_COMENTARIO
                             ", cm.plantilla FROM chat cm JOIN users u ON u.id = cm.user_id "
                             "ORDER BY cm.id DESC LIMIT 50) ORDER BY 1";
    const char* sqlDespues = "SELECT" SQL_COMENTARIO
                             ", cm.plantilla FROM chat cm JOIN users u ON u.id = cm.user_id "
                             "WHERE cm.id > ? ORDER BY cm.id LIMIT 100";
    auto st = _db.preparar(despues > 0 ? sqlDespues : sqlUltimos);
    if (despues > 0) st.con(despues);
    Json lista = Json::array();
    int64_t t = ahora();
    while (st.fila()) {
        Json m = comentarioDe(st, p, t);
        // Only rows marked as templates have the origin filled in. Messages sent through
        // enviarChat do not set that column.
        if (st.entero(8)) m["body"] = sustituirOrigen(m["body"].get<std::string>(), p.origen);
        lista.push_back(std::move(m));
    }
    return {{"messages", std::move(lista)}};
}

Json Api::enviarChat(Peticion& p) {
    const Usuario& u = p.cuenta();
    size_t maximo = u.esStaff() ? limites::kChatStaff : limites::kChat;
    std::string texto = textoDelCuerpo(p, "message", true, maximo, "un mensaje");
    if (texto.empty()) throw ErrorApi(400, "Escribe un mensaje.");
    int64_t t = ahora();
    _db.preparar("INSERT INTO chat (user_id, body, created_at) VALUES (?, ?, ?)")
        .con(u.id, texto, t)
        .ejecutar();
    int64_t id = _db.ultimoId();

    // Mentions (@usuario, 3 to 50 name characters) notify who was named.
    std::set<std::string> mencionados;
    // Stops after five different names, which limits how many notifications one message can cause.
    // The set removes exact repeats.
    for (size_t i = 0; i < texto.size() && mencionados.size() < 5; ++i) {
        if (texto[i] != '@') continue;
        size_t j = i + 1;
        while (j < texto.size() && (std::isalnum(static_cast<unsigned char>(texto[j])) || texto[j] == '_'))
            ++j;
        if (j - i - 1 >= 3 && j - i - 1 <= 50) mencionados.insert(texto.substr(i + 1, j - i - 1));
        // The loop adds one, so the scan resumes at the character that ended the name. In
        // "@ana@luis" the first name ends at index 4, i becomes 3, and the second @ is still
        // found.
        i = j - 1;
    }
    for (const auto& nombre : mencionados) {
        auto q = _db.preparar("SELECT id FROM users WHERE username = ? COLLATE NOCASE");
        q.con(nombre);
        // A name that matches no user is skipped silently, and mentioning yourself sends nothing.
        if (q.fila() && q.entero(0) != u.id)
            notificar(q.entero(0), "mention", u.displayName + " te ha mencionado en el chat", extracto(texto),
                      "/u/" + u.username);
    }
    auto st = _db.preparar("SELECT" SQL_COMENTARIO
                           ", cm.plantilla FROM chat cm JOIN users u ON u.id = cm.user_id "
                           "WHERE cm.id = ?");
    st.con(id);
    st.fila();
    p.estado = 201;
    return {{"message", comentarioDe(st, p, t)}};
}

}  // namespace servicio
