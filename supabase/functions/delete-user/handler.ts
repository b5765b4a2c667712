// Deletes the calling agent's account, and with it all his data.
//
// The caller is identified only by his own access token, which the auth
// server checks (GET /auth/v1/user); nothing in the request body or address
// can name another account. The account is then deleted through the auth
// admin API with the service role key. Every table of the agent's data refers
// to auth.users with "on delete cascade" (see supabase/migrations), so the
// database removes his families, materials, rations, deliveries, contractors
// and profile in the same transaction as the account, and nobody else's.
//
// Replies are JSON: 200 on success; on failure an object with "error" (what
// went wrong) and, where the auth server said more, "details" and its
// "status". The service role key never appears in a reply.

export interface Dependencies {
  /** Project address, e.g. https://abcd.supabase.co (SUPABASE_URL). */
  supabaseUrl: string;
  /** Public key of the project (SUPABASE_ANON_KEY). */
  anonKey: string;
  /** Service role key (SUPABASE_SERVICE_ROLE_KEY); stays on the server. */
  serviceRoleKey: string;
  fetch: typeof fetch;
}

/** The dependencies as a hosted project provides them to its functions. */
export function dependenciesFromEnv(
  env: (name: string) => string | undefined,
  fetchImpl: typeof fetch,
): Dependencies {
  return {
    supabaseUrl: env("SUPABASE_URL") ?? "",
    anonKey: env("SUPABASE_ANON_KEY") ?? "",
    serviceRoleKey: env("SUPABASE_SERVICE_ROLE_KEY") ?? "",
    fetch: fetchImpl,
  };
}

function reply(status: number, body: Record<string, unknown>): Response {
  return new Response(JSON.stringify(body), {
    status,
    headers: { "Content-Type": "application/json; charset=utf-8" },
  });
}

function bearerToken(header: string | null): string | null {
  if (!header) return null;
  const match = /^Bearer\s+(\S+)\s*$/i.exec(header);
  return match ? match[1] : null;
}

// The auth server words its errors in one of several keys.
async function upstreamMessage(response: Response): Promise<string> {
  const text = await response.text().catch(() => "");
  try {
    const body = JSON.parse(text);
    if (body && typeof body === "object") {
      for (const key of ["msg", "message", "error_description", "error"]) {
        if (typeof body[key] === "string" && body[key] !== "") return body[key];
      }
    }
  } catch {
    // not JSON: fall through to the text itself
  }
  return text.slice(0, 500);
}

export function createHandler(deps: Dependencies): (request: Request) => Promise<Response> {
  const base = deps.supabaseUrl.replace(/\/+$/, "");

  return async (request: Request): Promise<Response> => {
    if (request.method !== "POST") {
      return reply(405, { error: "Method not allowed" });
    }
    if (!base || !deps.anonKey || !deps.serviceRoleKey) {
      return reply(500, { error: "The function is not configured" });
    }

    const token = bearerToken(request.headers.get("Authorization"));
    if (!token) {
      return reply(401, { error: "Not signed in" });
    }

    // Who is calling: only the auth server can vouch for the token.
    let userResponse: Response;
    try {
      userResponse = await deps.fetch(`${base}/auth/v1/user`, {
        method: "GET",
        headers: { apikey: deps.anonKey, Authorization: `Bearer ${token}` },
      });
    } catch (error) {
      return reply(502, {
        error: "The authentication service could not be reached",
        details: String(error instanceof Error ? error.message : error),
      });
    }
    if (userResponse.status === 401 || userResponse.status === 403) {
      return reply(401, {
        error: "Not signed in",
        details: await upstreamMessage(userResponse),
      });
    }
    if (!userResponse.ok) {
      return reply(502, {
        error: "The authentication service failed",
        details: await upstreamMessage(userResponse),
        status: userResponse.status,
      });
    }
    let userId: unknown;
    try {
      userId = (await userResponse.json())?.id;
    } catch {
      userId = undefined;
    }
    if (typeof userId !== "string" || userId === "") {
      return reply(401, { error: "Not signed in" });
    }

    // Delete the account; the database takes the agent's data with it.
    let deleteResponse: Response;
    try {
      deleteResponse = await deps.fetch(
        `${base}/auth/v1/admin/users/${encodeURIComponent(userId)}`,
        {
          method: "DELETE",
          headers: {
            apikey: deps.serviceRoleKey,
            Authorization: `Bearer ${deps.serviceRoleKey}`,
            "Content-Type": "application/json",
          },
          body: JSON.stringify({ should_soft_delete: false }),
        },
      );
    } catch (error) {
      return reply(502, {
        error: "The authentication service could not be reached",
        details: String(error instanceof Error ? error.message : error),
      });
    }
    if (!deleteResponse.ok) {
      return reply(500, {
        error: "Failed to delete the account",
        details: await upstreamMessage(deleteResponse),
        status: deleteResponse.status,
      });
    }
    await deleteResponse.body?.cancel();

    return reply(200, { message: "Account deleted" });
  };
}
