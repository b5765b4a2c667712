-- The change record: one entry for every change to an agent's families,
-- materials, rations, delivery records and contractors, written by triggers in
-- the same transaction as the change, never changed afterwards. Each agent's
-- entries form one chain: entry N carries seq N and the hash of entry N-1.
--
--   hash = hex(sha256(prev_hash || canonical)), prev_hash of the first entry
--   being 64 zeros, and canonical the entry as a jsonb object of the keys
--   at, seq, after, action, before, row_id, user_id, actor_id, table_name
--   and installation_id, cast to text (keys the shorter first then by bytes,
--   ", " and ": ", numbers as numeric prints them), at in UTC with six digits
--   of seconds' fraction and a Z.
--
-- The built-in backend computes the same text and hash (server/src/ChangeLog.h).
-- before and after are the row's fields: the whole row for an insert (after)
-- or a delete (before), the fields that changed for an update, without a
-- ration's copy of its families. A delivery record that goes with its family
-- or its ration is not an entry of its own: the deletion of those is.

create table public.change_log (
  id bigint generated always as identity primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  seq bigint not null,
  at timestamptz not null,
  actor_id uuid,
  installation_id text,
  table_name text not null,
  row_id text not null,
  action text not null check (action in ('insert', 'update', 'delete')),
  fields_before jsonb,
  fields_after jsonb,
  prev_hash text not null,
  hash text not null,
  unique (user_id, seq)
);
create index change_log_row on public.change_log (user_id, table_name, row_id);

alter table public.change_log enable row level security;
create policy "agents read their own change record" on public.change_log
  for select to authenticated using (user_id = (select auth.uid()));
revoke all on table public.change_log from public, anon, authenticated, service_role;
grant select on table public.change_log to authenticated, service_role;

-- A JSON value written canonically (above).
create function public.change_log_canonical(value jsonb) returns text
language sql immutable
set search_path = ''
as $$ select coalesce(value::text, 'null') $$;

-- The hash of an entry with these fields, following `prev_hash`.
create function public.change_log_hash(
  prev_hash text, action text, actor_id uuid, fields_after jsonb, at timestamptz, fields_before jsonb,
  installation_id text, row_id text, seq bigint, table_name text, user_id uuid) returns text
language sql immutable
set search_path = ''
as $$
  select encode(sha256(convert_to(prev_hash || jsonb_build_object(
           'action', action, 'actor_id', actor_id, 'after', fields_after,
           'at', to_char(at at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"'),
           'before', fields_before, 'installation_id', installation_id, 'row_id', row_id, 'seq', seq,
           'table_name', table_name, 'user_id', user_id)::text, 'UTF8')), 'hex')
$$;

-- Writes the entry of one row's change; runs with its owner's rights, since
-- nobody else may write the record.
create function public.record_change() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
  old_fields jsonb;
  new_fields jsonb;
  before_fields jsonb;
  after_fields jsonb;
  verb text;
  owner uuid;
  installation text;
  stamp timestamptz := clock_timestamp();
  head record;
  next_seq bigint := 1;
  previous text := repeat('0', 64);
begin
  if tg_op <> 'INSERT' then
    old_fields := to_jsonb(old) - 'subscribers_snapshot';
  end if;
  if tg_op <> 'DELETE' then
    new_fields := to_jsonb(new) - 'subscribers_snapshot';
  end if;
  if tg_op = 'UPDATE' then
    select jsonb_object_agg(k, old_fields -> k), jsonb_object_agg(k, new_fields -> k)
      into before_fields, after_fields
      from jsonb_object_keys(new_fields) as k
     where (old_fields -> k) is distinct from (new_fields -> k);
    if before_fields is null then
      return null; -- written as it was
    end if;
    verb := 'update';
  elsif tg_op = 'INSERT' then
    after_fields := new_fields;
    verb := 'insert';
  else
    before_fields := old_fields;
    verb := 'delete';
  end if;

  if tg_table_name = 'monthly_deliveries' then
    select s.user_id into owner
      from public.subscribers s
     where s.id = (coalesce(new_fields, old_fields) ->> 'subscriber_id')::uuid;
    if owner is null or (tg_op = 'DELETE' and not exists (
          select 1 from public.rations r where r.id = (old_fields ->> 'ration_id')::uuid)) then
      return null; -- goes with its family or its ration
    end if;
  else
    owner := (coalesce(new_fields, old_fields) ->> 'user_id')::uuid;
  end if;
  if not exists (select 1 from auth.users u where u.id = owner) then
    return null; -- its account is being deleted, and its record with it
  end if;

  installation := lower(nullif(current_setting('request.headers', true), '')::json ->> 'x-sunbulon-installation');
  if installation !~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then
    installation := null;
  end if;

  -- One writer at a time per chain.
  perform pg_advisory_xact_lock(hashtextextended('change_log ' || owner::text, 0));
  select c.seq, c.hash into head
    from public.change_log c
   where c.user_id = owner
   order by c.seq desc
   limit 1;
  if found then
    next_seq := head.seq + 1;
    previous := head.hash;
  end if;

  insert into public.change_log (user_id, seq, at, actor_id, installation_id, table_name, row_id, action,
                                 fields_before, fields_after, prev_hash, hash)
  values (owner, next_seq, stamp, auth.uid(), installation, tg_table_name,
          coalesce(new_fields, old_fields) ->> 'id', verb, before_fields, after_fields, previous,
          public.change_log_hash(previous, verb, auth.uid(), after_fields, stamp, before_fields, installation,
                                 coalesce(new_fields, old_fields) ->> 'id', next_seq, tg_table_name, owner));
  return null;
end;
$$;

create trigger record_change after insert or update or delete on public.subscribers
  for each row execute function public.record_change();
create trigger record_change after insert or update or delete on public.items
  for each row execute function public.record_change();
create trigger record_change after insert or update or delete on public.rations
  for each row execute function public.record_change();
create trigger record_change after insert or update or delete on public.monthly_deliveries
  for each row execute function public.record_change();
create trigger record_change after insert or update or delete on public.contractors
  for each row execute function public.record_change();

-- Entries are never changed nor removed, by anyone; they go only with their
-- account.
create function public.change_log_refuse() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  if tg_op = 'DELETE' then
    if not exists (select 1 from auth.users u where u.id = old.user_id) then
      return old;
    end if;
  end if;
  raise exception 'the change record is never changed' using errcode = '42501';
end;
$$;
create trigger change_log_insert_only before update or delete on public.change_log
  for each row execute function public.change_log_refuse();
create trigger change_log_not_emptied before truncate on public.change_log
  for each statement execute function public.change_log_refuse();

-- The calling agent's chain walked: {"ok":true,"entries":n}, or the first
-- entry that does not fit: {"ok":false,"entries":n,"id":..,"seq":..,
-- "reason":"out_of_sequence"|"previous_hash"|"hash"}.
create function public.check_change_log() returns json
language plpgsql stable
set search_path = ''
as $$
declare
  e record;
  expected bigint := 1;
  previous text := repeat('0', 64);
  entries bigint := 0;
  bad_id bigint;
  bad_seq bigint;
  reason text;
begin
  if auth.uid() is null then
    raise exception 'permission denied for function check_change_log' using errcode = '42501';
  end if;
  for e in select * from public.change_log c where c.user_id = auth.uid() order by c.seq, c.id loop
    entries := entries + 1;
    continue when reason is not null;
    if e.seq <> expected then
      reason := 'out_of_sequence';
    elsif e.prev_hash <> previous then
      reason := 'previous_hash';
    elsif public.change_log_hash(e.prev_hash, e.action, e.actor_id, e.fields_after, e.at, e.fields_before,
                                 e.installation_id, e.row_id, e.seq, e.table_name, e.user_id) <> e.hash then
      reason := 'hash';
    end if;
    if reason is not null then
      bad_id := e.id;
      bad_seq := e.seq;
    else
      previous := e.hash;
      expected := expected + 1;
    end if;
  end loop;
  if reason is null then
    return json_build_object('ok', true, 'entries', entries);
  end if;
  return json_build_object('ok', false, 'entries', entries, 'id', bad_id, 'seq', bad_seq, 'reason', reason);
end;
$$;

revoke all on function public.record_change() from public, anon, authenticated, service_role;
revoke all on function public.change_log_refuse() from public, anon, authenticated, service_role;
revoke all on function public.change_log_canonical(jsonb) from public, anon;
revoke all on function public.change_log_hash(text, text, uuid, jsonb, timestamptz, jsonb, text, text, bigint, text, uuid)
  from public, anon;
grant execute on function public.change_log_canonical(jsonb) to authenticated, service_role;
grant execute on function public.change_log_hash(text, text, uuid, jsonb, timestamptz, jsonb, text, text, bigint, text, uuid)
  to authenticated, service_role;
revoke all on function public.check_change_log() from public, anon;
grant execute on function public.check_change_log() to authenticated, service_role;
