// Edge function delete-user: the signed-in agent deletes his own account and
// all his data. The work is in handler.ts; this file only wires it to the
// environment that a hosted Supabase project gives its functions.
import { createHandler, dependenciesFromEnv } from "./handler.ts";

Deno.serve(createHandler(dependenciesFromEnv((name) => Deno.env.get(name), fetch)));
