-- Our own minimal stand-in for what a hosted Supabase project already has
-- before any migration of ours runs. Used only by the database tests; never
-- apply it to a real Supabase project (it would clash with the real auth schema).
--
-- It gives just what the migrations and the tests touch:
--   * the roles anon, authenticated, service_role (bypasses row-level security),
--     supabase_auth_admin (the role the auth server writes auth.users as) and
--     postgres (the non-superuser role that runs migrations on a hosted project);
--   * schema auth with a reduced auth.users table (id, email, metadata, times),
--     owned by supabase_auth_admin as on a hosted project;
--   * auth.uid(), auth.role(), auth.jwt(), which read the request's JWT claims
--     from the setting request.jwt.claims the way PostgREST sets it;
--   * the permissive default grants of a hosted project on schema public, so the
--     migrations are tested against the grants they must narrow themselves.
-- The real auth schema has many more tables and columns; nothing here tries to
-- copy them. Run as the cluster's superuser, before the migrations.

create role anon nologin noinherit;
create role authenticated nologin noinherit;
create role service_role nologin noinherit bypassrls;
create role supabase_auth_admin nologin noinherit createrole;
create role postgres login createrole;

grant anon, authenticated, service_role, supabase_auth_admin to postgres;

-- The database belongs to postgres, so schema public (owned by
-- pg_database_owner on PostgreSQL 15) does too, as on a hosted project.
do $$ begin
  execute format('alter database %I owner to postgres', current_database());
end $$;

grant usage on schema public to anon, authenticated, service_role;
alter default privileges for role postgres in schema public
  grant all on tables to anon, authenticated, service_role;
alter default privileges for role postgres in schema public
  grant all on functions to anon, authenticated, service_role;
alter default privileges for role postgres in schema public
  grant all on sequences to anon, authenticated, service_role;

create schema auth authorization supabase_auth_admin;
grant usage on schema auth to anon, authenticated, service_role, postgres;

create table auth.users (
  id uuid primary key default gen_random_uuid(),
  email text unique,
  raw_user_meta_data jsonb not null default '{}'::jsonb,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
alter table auth.users owner to supabase_auth_admin;
-- A hosted project lets postgres reference auth.users and put triggers on it.
grant select, references, trigger on auth.users to postgres;

create function auth.jwt() returns jsonb
language sql stable
as $$
  select coalesce(
    nullif(current_setting('request.jwt.claim', true), ''),
    nullif(current_setting('request.jwt.claims', true), '')
  )::jsonb
$$;

create function auth.uid() returns uuid
language sql stable
as $$
  select nullif(
    coalesce(
      current_setting('request.jwt.claim.sub', true),
      (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub')
    ), ''
  )::uuid
$$;

create function auth.role() returns text
language sql stable
as $$
  select nullif(
    coalesce(
      current_setting('request.jwt.claim.role', true),
      (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'role')
    ), ''
  )::text
$$;

alter function auth.jwt() owner to supabase_auth_admin;
alter function auth.uid() owner to supabase_auth_admin;
alter function auth.role() owner to supabase_auth_admin;
grant execute on function auth.jwt(), auth.uid(), auth.role()
  to anon, authenticated, service_role, postgres;
