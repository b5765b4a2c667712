// Edge functions: POST /functions/v1/<name>. The one served, delete-user,
// removes the signed-in agent's account with every row of his, as the hosted
// function does through the cascades on auth.users.

#include "Api.h"

namespace sbserver {

namespace {

HttpResponse deleteUser(Context &c, const std::string &uid)
{
    // The user's rows go first, then the account and its sessions.
    // The first step is one statement over three lines, not a missing comma.
    // NOLINTBEGIN(bugprone-suspicious-missing-comma)
    static const char *steps[] = {
        "DELETE FROM monthly_deliveries WHERE subscriber_id IN (SELECT id FROM subscribers WHERE user_id = "
        "?1) "
        "OR ration_id IN (SELECT id FROM rations WHERE user_id = ?1)",
        "DELETE FROM subscribers WHERE user_id = ?1",
        "DELETE FROM rations WHERE user_id = ?1",
        "DELETE FROM items WHERE user_id = ?1",
        "DELETE FROM contractors WHERE user_id = ?1",
        "DELETE FROM profiles WHERE id = ?1",
        "DELETE FROM users WHERE id = ?1",
    };
    // NOLINTEND(bugprone-suspicious-missing-comma)
    for (const char *s : steps)
        c.db.run(s, {uid});
    return jsonResponse(200, "{\"message\":\"User deleted\"}");
}

} // namespace

HttpResponse serveFunction(Context &c, const HttpRequest &r, const std::string &name)
{
    if (name != "delete-user")
        return jsonResponse(404, "{\"error\":\"Function not found\"}");
    if (r.method != "POST")
        return jsonResponse(405, "{\"error\":\"Method not allowed\"}");
    // A function answers in its own shape, not PostgREST's: only a user's
    // token is accepted, the public key alone is not.
    Claims claims;
    std::string token = bearerToken(r).value_or("");
    if (c.jwt->verify(token, claims) != TokenProblem::None || claims.role != "authenticated" ||
        claims.sub.empty())
        return jsonResponse(401, "{\"error\":\"Unauthorized: a signed-in user is required\"}");
    // A token of a signed-out session must not take the account with it.
    if (!sessionLive(c, claims))
        return jsonResponse(401, "{\"error\":\"Unauthorized: the session has ended\"}");
    return deleteUser(c, claims.sub);
}

} // namespace sbserver
