// Tests of the delete-user handler with a stand-in for the auth server,
// passed in as its fetch. Runs offline: no import but Node's built-in assert.
import { deepStrictEqual, ok, strictEqual } from "node:assert/strict";
import { createHandler, dependenciesFromEnv } from "../handler.ts";

const URL_BASE = "https://project.example.test";
const ANON_KEY = "anon-key-value";
const SERVICE_KEY = "service-role-key-value";
const AGENT_TOKEN = "token-of-agent-a";
const AGENT_ID = "0b6c5e4a-1111-4a6e-9d0c-aaaaaaaaaaaa";
const OTHER_ID = "0b6c5e4a-2222-4a6e-9d0c-bbbbbbbbbbbb";

interface Call {
  method: string;
  url: string;
  headers: Record<string, string>;
}

interface AuthServer {
  /** Reply to GET /auth/v1/user for a token, by token; unknown tokens get 401. */
  users?: Record<string, { status: number; body: unknown }>;
  /** Reply to DELETE /auth/v1/admin/users/:id. */
  deleteReply?: { status: number; body: unknown };
  /** Every request throws, as when the server cannot be reached. */
  unreachable?: boolean;
}

function authServer(server: AuthServer) {
  const calls: Call[] = [];
  const fetchImpl = (input: string | URL | Request, init?: RequestInit): Promise<Response> => {
    const headers = Object.fromEntries(new Headers(init?.headers).entries());
    const call = { method: init?.method ?? "GET", url: String(input), headers };
    calls.push(call);
    if (server.unreachable) return Promise.reject(new TypeError("connection refused"));
    const json = (status: number, body: unknown) =>
      Promise.resolve(new Response(JSON.stringify(body), { status }));
    if (call.method === "GET" && call.url === `${URL_BASE}/auth/v1/user`) {
      const token = (headers["authorization"] ?? "").replace(/^Bearer /, "");
      const user = server.users?.[token];
      return user ? json(user.status, user.body)
                  : json(401, { code: 401, error_code: "bad_jwt", msg: "invalid JWT" });
    }
    if (call.method === "DELETE" && call.url.startsWith(`${URL_BASE}/auth/v1/admin/users/`)) {
      const reply = server.deleteReply ?? { status: 200, body: {} };
      return json(reply.status, reply.body);
    }
    return json(404, { msg: "no such route" });
  };
  return { calls, fetch: fetchImpl as typeof fetch };
}

const agentA = { [AGENT_TOKEN]: { status: 200, body: { id: AGENT_ID, email: "a@example.test" } } };

interface Case {
  name: string;
  server: AuthServer;
  method?: string;
  authorization?: string | null;
  url?: string;
  body?: string;
  config?: Partial<{ supabaseUrl: string; anonKey: string; serviceRoleKey: string }>;
  status: number;
  reply: Record<string, unknown>;
  /** Requests the auth server must have seen, as "METHOD url". */
  requests: string[];
}

const deleteA = `DELETE ${URL_BASE}/auth/v1/admin/users/${AGENT_ID}`;
const lookUp = `GET ${URL_BASE}/auth/v1/user`;

const cases: Case[] = [
  {
    name: "the signed-in agent's account is deleted",
    server: { users: agentA },
    status: 200, reply: { message: "Account deleted" },
    requests: [lookUp, deleteA],
  },
  {
    name: "a body or address naming another account changes nothing: the caller's own is deleted",
    server: { users: agentA },
    url: `http://localhost/delete-user?id=${OTHER_ID}&user_id=${OTHER_ID}`,
    body: JSON.stringify({ id: OTHER_ID, user_id: OTHER_ID }),
    status: 200, reply: { message: "Account deleted" },
    requests: [lookUp, deleteA],
  },
  {
    name: "no Authorization header is refused without asking anyone",
    server: { users: agentA }, authorization: null,
    status: 401, reply: { error: "Not signed in" },
    requests: [],
  },
  {
    name: "an Authorization header that is not a bearer token is refused",
    server: { users: agentA }, authorization: "Basic YTpi",
    status: 401, reply: { error: "Not signed in" },
    requests: [],
  },
  {
    name: "the anon key alone is refused",
    server: {
      users: { [ANON_KEY]: { status: 403, body: { code: 403, error_code: "bad_jwt", msg: "invalid claim: missing sub claim" } } },
    },
    authorization: `Bearer ${ANON_KEY}`,
    status: 401, reply: { error: "Not signed in", details: "invalid claim: missing sub claim" },
    requests: [lookUp],
  },
  {
    name: "an expired or forged token is refused",
    server: { users: agentA }, authorization: "Bearer forged.token.value",
    status: 401, reply: { error: "Not signed in", details: "invalid JWT" },
    requests: [lookUp],
  },
  {
    name: "a user reply without an id is refused",
    server: { users: { [AGENT_TOKEN]: { status: 200, body: { email: "a@example.test" } } } },
    status: 401, reply: { error: "Not signed in" },
    requests: [lookUp],
  },
  {
    name: "a failing deletion is a failure with the auth server's details",
    server: { users: agentA, deleteReply: { status: 500, body: { code: 500, msg: "Database error deleting user" } } },
    status: 500,
    reply: { error: "Failed to delete the account", details: "Database error deleting user", status: 500 },
    requests: [lookUp, deleteA],
  },
  {
    name: "a failing user lookup is a failure, nothing is deleted",
    server: { users: { [AGENT_TOKEN]: { status: 503, body: { message: "unavailable" } } } },
    status: 502,
    reply: { error: "The authentication service failed", details: "unavailable", status: 503 },
    requests: [lookUp],
  },
  {
    name: "an unreachable auth server is a failure",
    server: { unreachable: true },
    status: 502,
    reply: { error: "The authentication service could not be reached", details: "connection refused" },
    requests: [lookUp],
  },
  {
    name: "only POST is served",
    server: { users: agentA }, method: "GET",
    status: 405, reply: { error: "Method not allowed" },
    requests: [],
  },
  {
    name: "without the service role key the function refuses to work",
    server: { users: agentA }, config: { serviceRoleKey: "" },
    status: 500, reply: { error: "The function is not configured" },
    requests: [],
  },
];

for (const c of cases) {
  Deno.test(c.name, async () => {
    const server = authServer(c.server);
    const handler = createHandler({
      supabaseUrl: URL_BASE, anonKey: ANON_KEY, serviceRoleKey: SERVICE_KEY,
      ...c.config, fetch: server.fetch,
    });
    const headers = new Headers({ apikey: ANON_KEY });
    const authorization = c.authorization === undefined ? `Bearer ${AGENT_TOKEN}` : c.authorization;
    if (authorization !== null) headers.set("Authorization", authorization);
    const method = c.method ?? "POST";
    const response = await handler(new Request(c.url ?? "http://localhost/delete-user", {
      method, headers, body: method === "GET" ? undefined : c.body,
    }));

    strictEqual(response.status, c.status);
    ok((response.headers.get("content-type") ?? "").startsWith("application/json"));
    const text = await response.text();
    deepStrictEqual(JSON.parse(text), c.reply);
    ok(!text.includes(SERVICE_KEY), "the service role key never leaves the server");
    deepStrictEqual(server.calls.map((call) => `${call.method} ${call.url}`), c.requests);
  });
}

Deno.test("the caller is looked up with his own token, the account deleted with the service role key", async () => {
  const server = authServer({ users: agentA });
  const handler = createHandler({
    supabaseUrl: `${URL_BASE}/`, anonKey: ANON_KEY, serviceRoleKey: SERVICE_KEY, fetch: server.fetch,
  });
  await handler(new Request("http://localhost/delete-user", {
    method: "POST", headers: { Authorization: `Bearer ${AGENT_TOKEN}`, apikey: ANON_KEY },
  }));
  const [lookup, deletion] = server.calls;
  deepStrictEqual(
    { apikey: lookup.headers["apikey"], authorization: lookup.headers["authorization"] },
    { apikey: ANON_KEY, authorization: `Bearer ${AGENT_TOKEN}` });
  deepStrictEqual(
    { url: deletion.url, apikey: deletion.headers["apikey"], authorization: deletion.headers["authorization"] },
    { url: `${URL_BASE}/auth/v1/admin/users/${AGENT_ID}`, apikey: SERVICE_KEY, authorization: `Bearer ${SERVICE_KEY}` });
});

Deno.test("the settings come from the variables a hosted project sets", () => {
  const env: Record<string, string> = {
    SUPABASE_URL: URL_BASE, SUPABASE_ANON_KEY: ANON_KEY, SUPABASE_SERVICE_ROLE_KEY: SERVICE_KEY,
  };
  const deps = dependenciesFromEnv((name) => env[name], fetch);
  deepStrictEqual(
    { url: deps.supabaseUrl, anon: deps.anonKey, service: deps.serviceRoleKey },
    { url: URL_BASE, anon: ANON_KEY, service: SERVICE_KEY });
});
