-- Helpers for the database tests, created inside each test's transaction and
-- rolled back with it. They switch the role and the JWT claims the way the
-- REST interface does for each request (set_config of role and
-- request.jwt.claims, local to the transaction).

-- Requests as a signed-in agent, as the anon key alone, as the service role.
create schema tests;
grant usage on schema tests to public;

-- A new account, inserted as the auth server does it (its own role).
create function tests.create_agent(email text) returns uuid
language plpgsql as $$
declare
  new_id uuid;
  previous text := current_setting('role');
begin
  perform set_config('role', 'supabase_auth_admin', true);
  insert into auth.users (email) values (email) returning id into new_id;
  perform set_config('role', previous, true);
  return new_id;
end;
$$;

-- Each returns no row, so calling it prints nothing into the TAP output.
create function tests.as_agent(agent uuid) returns setof boolean
language plpgsql as $$
begin
  perform set_config('role', 'authenticated', true);
  perform set_config('request.jwt.claims',
                     json_build_object('sub', agent, 'role', 'authenticated')::text, true);
end;
$$;

create function tests.as_anon() returns setof boolean
language plpgsql as $$
begin
  perform set_config('role', 'anon', true);
  perform set_config('request.jwt.claims', '{"role":"anon"}', true);
end;
$$;

create function tests.as_service() returns setof boolean
language plpgsql as $$
begin
  perform set_config('role', 'service_role', true);
  perform set_config('request.jwt.claims', '{"role":"service_role"}', true);
end;
$$;

-- As the auth server, which writes auth.users under its own role.
create function tests.as_auth_server() returns setof boolean
language plpgsql as $$
begin
  perform set_config('role', 'supabase_auth_admin', true);
  perform set_config('request.jwt.claims', '', true);
end;
$$;

-- Back to the test's own role (postgres, which owns the tables).
create function tests.as_owner() returns setof boolean
language plpgsql as $$
begin
  perform set_config('role', 'none', true);
  perform set_config('request.jwt.claims', '', true);
end;
$$;

grant execute on all functions in schema tests to public;
