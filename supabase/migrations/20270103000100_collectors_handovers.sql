-- Who may collect a family's ration, and who did at every hand-over.
--
-- family_collectors: the people a family allows to collect for it (a son, a
-- neighbour, a wife), with how to reach and recognise them and until when the
-- permission holds. Kept with the family, as its notices are.
--
-- handovers: one event for every hand-over, written by merge_delivered_items
-- in the same transaction as the merge (one per family and ration that gained
-- an entry: what it gained, not the running total), and by
-- undo_delivered_items for what it takes back. Who collected is the head of
-- household unless a row of p_rows says otherwise in collected_by:
--   {"kind": "head"|"collector"|"other"|"contractor",
--    "collector_id": uuid|null, "name": text|null, "contractor_id": uuid|null}
-- A collector must be one of the row's family's, a contractor one of the
-- agent's; another person needs a name. The name kept is the one of that
-- moment: the head's, the collector's or the contractor's as stored then,
-- another person's as typed. The agent reads his events; nobody writes them
-- but these two procedures, through a function outside the schema the API
-- serves.

create table public.family_collectors (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  subscriber_id uuid not null,
  name text not null check (btrim(name) <> ''),
  relation text,
  phone text,
  id_number text,
  note text,
  valid_until date,
  created_at timestamptz not null default now(),
  foreign key (subscriber_id, user_id)
    references public.subscribers (id, user_id)
    on delete cascade
);

create index family_collectors_family_idx on public.family_collectors (subscriber_id, created_at);

revoke all on table public.family_collectors from anon, authenticated;
grant select, insert, update, delete on table public.family_collectors to authenticated;

alter table public.family_collectors enable row level security;

create policy "agent reads own collectors" on public.family_collectors
  for select to authenticated using (user_id = (select auth.uid()));
create policy "agent adds own collectors" on public.family_collectors
  for insert to authenticated with check (user_id = (select auth.uid()));
create policy "agent changes own collectors" on public.family_collectors
  for update to authenticated
  using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));
create policy "agent removes own collectors" on public.family_collectors
  for delete to authenticated using (user_id = (select auth.uid()));

create trigger record_change after insert or update or delete on public.family_collectors
  for each row execute function public.record_change();

create table public.handovers (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  subscriber_id uuid not null,
  ration_id uuid not null references public.rations (id) on delete cascade,
  action text not null check (action in ('handed', 'taken_back')),
  items json not null default '{}'::json,
  collected_kind text check (collected_kind in ('head', 'collector', 'other', 'contractor')),
  collector_id uuid references public.family_collectors (id) on delete set null,
  collected_name text,
  contractor_id uuid references public.contractors (id) on delete set null,
  via text not null check (via in ('counter', 'contractor')),
  installation_id text,
  created_at timestamptz not null default clock_timestamp(),
  foreign key (subscriber_id, user_id)
    references public.subscribers (id, user_id)
    on delete cascade
);

create index handovers_family_idx on public.handovers (subscriber_id, created_at);
create index handovers_ration_idx on public.handovers (ration_id);

revoke all on table public.handovers from anon, authenticated;
grant select on table public.handovers to authenticated;

alter table public.handovers enable row level security;

create policy "agent reads own handovers" on public.handovers
  for select to authenticated using (user_id = (select auth.uid()));

-- The procedures' helpers, in a schema the API does not serve.
create schema if not exists sunbulon_internal;
revoke all on schema sunbulon_internal from public;
grant usage on schema sunbulon_internal to authenticated, service_role;

-- A uuid as the uuid type reads one; null when it is none.
create function sunbulon_internal.uuid_or_null(p_text text) returns uuid
language plpgsql immutable
set search_path = ''
as $$
begin
  return p_text::uuid;
exception when invalid_text_representation then
  return null;
end;
$$;

-- A row's collected_by checked with the caller's rights (his collectors and
-- contractors alone are seen), in this order: the shape, the kind, the
-- person. Answers it as kept: {kind, collector_id, name, contractor_id}.
create function sunbulon_internal.collected_by(p_who json, p_family text) returns jsonb
language plpgsql stable
set search_path = ''
as $$
declare
  kind text;
  person uuid;
  owner uuid;
  person_name text;
begin
  if p_who is null or pg_catalog.json_typeof(p_who) = 'null' then
    return pg_catalog.jsonb_build_object('kind', 'head');
  end if;
  if pg_catalog.json_typeof(p_who) <> 'object' then
    raise exception 'collected_by must be a json object' using errcode = '22023';
  end if;
  kind := p_who ->> 'kind';
  if kind is null or kind not in ('head', 'collector', 'other', 'contractor') then
    raise exception 'collected_by.kind must be head, collector, other or contractor' using errcode = '22023';
  end if;
  if kind = 'collector' then
    person := sunbulon_internal.uuid_or_null(p_who ->> 'collector_id');
    if person is null then
      raise exception 'collected_by.collector_id must name a collector' using errcode = '22023';
    end if;
    select c.subscriber_id, c.name into owner, person_name
      from public.family_collectors c
     where c.id = person and c.user_id = (select auth.uid());
    if not found then
      raise exception 'the collector is not one of the agent''s' using errcode = '42501';
    end if;
    if owner is distinct from sunbulon_internal.uuid_or_null(p_family) then
      raise exception 'the collector is not one of this family''s' using errcode = '22023';
    end if;
    return pg_catalog.jsonb_build_object('kind', kind, 'collector_id', person, 'name', person_name);
  elsif kind = 'contractor' then
    person := sunbulon_internal.uuid_or_null(p_who ->> 'contractor_id');
    if person is null then
      raise exception 'collected_by.contractor_id must name a contractor' using errcode = '22023';
    end if;
    select k.name into person_name
      from public.contractors k
     where k.id = person and k.user_id = (select auth.uid());
    if not found then
      raise exception 'the contractor is not one of the agent''s' using errcode = '42501';
    end if;
    return pg_catalog.jsonb_build_object('kind', kind, 'contractor_id', person, 'name', person_name);
  elsif kind = 'other' then
    person_name := p_who ->> 'name';
    if person_name is null or pg_catalog.btrim(person_name, ' ') = '' then
      raise exception 'collected_by.name is required for another person' using errcode = '22023';
    end if;
    return pg_catalog.jsonb_build_object('kind', kind, 'name', person_name);
  end if;
  return pg_catalog.jsonb_build_object('kind', 'head');
end;
$$;

-- Keeps one hand-over of the caller's family; runs with its owner's rights,
-- since nobody else may write the table. `p_who` is what collected_by
-- answered (null for a taking back); the head's name is read here.
create function sunbulon_internal.keep_handover(p_family uuid, p_ration uuid, p_action text, p_items json,
                                                p_who jsonb) returns void
language plpgsql security definer
set search_path = ''
as $$
declare
  head_name text;
  installation text;
begin
  select s."headOfHouseholdName" into head_name
    from public.subscribers s
   where s.id = p_family and s.user_id = (select auth.uid());
  if not found then
    raise exception 'permission denied for table handovers' using errcode = '42501';
  end if;
  installation := lower(nullif(current_setting('request.headers', true), '')::json ->> 'x-sunbulon-installation');
  if installation !~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then
    installation := null;
  end if;
  insert into public.handovers (user_id, subscriber_id, ration_id, action, items, collected_kind, collector_id,
                                collected_name, contractor_id, via, installation_id)
  values ((select auth.uid()), p_family, p_ration, p_action, p_items, p_who ->> 'kind',
          (p_who ->> 'collector_id')::uuid,
          case when p_who ->> 'kind' = 'head' then head_name else p_who ->> 'name' end,
          (p_who ->> 'contractor_id')::uuid,
          case when p_who ->> 'kind' = 'contractor' then 'contractor' else 'counter' end,
          installation);
end;
$$;

revoke all on function sunbulon_internal.uuid_or_null(text) from public;
revoke all on function sunbulon_internal.collected_by(json, text) from public;
revoke all on function sunbulon_internal.keep_handover(uuid, uuid, text, json, jsonb) from public;
grant execute on function sunbulon_internal.uuid_or_null(text) to authenticated, service_role;
grant execute on function sunbulon_internal.collected_by(json, text) to authenticated, service_role;
grant execute on function sunbulon_internal.keep_handover(uuid, uuid, text, json, jsonb)
  to authenticated, service_role;

-- merge_delivered_items as before (20270102000100), each pair now read and
-- held before it is written, so that what it gained is known, and its
-- hand-over kept.
create or replace function public.merge_delivered_items(p_rows json)
returns integer
language plpgsql
volatile
security invoker
set search_path = ''
as $$
declare
  r json;
  sent json;
  total_rows integer;
  total_keys bigint := 0;
  p record;
  who jsonb;
  pair_who jsonb := '{}';
  pair_key text;
  stored json;
  gained json;
  attempt integer;
begin
  if p_rows is null or pg_catalog.json_typeof(p_rows) <> 'array' then
    raise exception 'p_rows must be a json array' using errcode = '22023';
  end if;
  total_rows := pg_catalog.json_array_length(p_rows);
  if total_rows > 20000 then
    raise exception 'p_rows has % rows; one call takes at most 20000', total_rows
      using errcode = '54000', hint = 'Send the rows in several calls.';
  end if;

  for r in select e.value from pg_catalog.json_array_elements(p_rows) as e(value) loop
    if pg_catalog.json_typeof(r) <> 'object' then
      raise exception 'each row of p_rows must be a json object' using errcode = '22023';
    end if;
    sent := r -> 'deliveredItems';
    if sent is not null and pg_catalog.json_typeof(sent) not in ('object', 'null') then
      raise exception 'deliveredItems must be a json object' using errcode = '22023';
    end if;
    who := sunbulon_internal.collected_by(r -> 'collected_by', r ->> 'subscriber_id');
    -- The last row of a pair that names who collected decides.
    if r -> 'collected_by' is not null and pg_catalog.json_typeof(r -> 'collected_by') <> 'null' then
      pair_key := sunbulon_internal.uuid_or_null(r ->> 'subscriber_id')::text || '/'
                  || sunbulon_internal.uuid_or_null(r ->> 'ration_id')::text;
      if pair_key is not null then
        pair_who := pair_who || pg_catalog.jsonb_build_object(pair_key, who);
      end if;
    end if;
    if sent is not null and pg_catalog.json_typeof(sent) = 'object' then
      total_keys := total_keys + (select count(*) from pg_catalog.json_object_keys(sent));
    end if;
  end loop;
  if total_keys > 200000 then
    raise exception 'p_rows sends more than 200000 delivered entries in one call'
      using errcode = '54000', hint = 'Send the rows in several calls.';
  end if;

  for p in
    with sent_rows as (
      select (e.value ->> 'subscriber_id')::uuid as subscriber_id,
             (e.value ->> 'ration_id')::uuid as ration_id,
             e.value ->> 'yearMonth' as year_month,
             case when pg_catalog.json_typeof(e.value -> 'deliveredItems') = 'object'
                  then e.value -> 'deliveredItems' else '{}'::json end as items,
             e.position
        from pg_catalog.json_array_elements(p_rows) with ordinality as e(value, position)
    ),
    pairs as (
      select s.subscriber_id, s.ration_id, min(s.position) as first,
             (pg_catalog.array_agg(s.year_month order by s.position desc)
                filter (where s.year_month is not null))[1] as year_month
        from sent_rows s
       group by s.subscriber_id, s.ration_id
    ),
    entries as (
      select distinct on (s.subscriber_id, s.ration_id, k.key)
             s.subscriber_id, s.ration_id, k.key, k.value, s.position, k.position as at
        from sent_rows s,
             pg_catalog.json_each(s.items) with ordinality as k(key, value, position)
       order by s.subscriber_id, s.ration_id, k.key, s.position, k.position
    ),
    added as (
      select n.subscriber_id, n.ration_id,
             pg_catalog.json_object_agg(n.key, n.value order by n.position, n.at) as items
        from entries n
       group by n.subscriber_id, n.ration_id
    )
    -- A pair without an id finds no entries here; its insert is refused.
    select pr.subscriber_id, pr.ration_id, pr.year_month, coalesce(a.items, '{}'::json) as items
      from pairs pr
      left join added a on a.subscriber_id = pr.subscriber_id and a.ration_id = pr.ration_id
     order by pr.first
  loop
    -- The pair's record held (or made) before it is merged into: a writer in
    -- between cannot make what it gained look like ours.
    gained := null;
    for attempt in 1 .. 2 loop
      select d."deliveredItems" into stored
        from public.monthly_deliveries d
       where d.subscriber_id = p.subscriber_id and d.ration_id = p.ration_id
         for update;
      if found then
        exit;
      end if;
      insert into public.monthly_deliveries (subscriber_id, ration_id, "yearMonth", "deliveredItems")
      values (p.subscriber_id, p.ration_id, p.year_month, p.items)
      on conflict (subscriber_id, ration_id) do nothing;
      if found then
        gained := p.items;
        exit;
      end if;
      if attempt = 2 then
        raise exception 'permission denied for table monthly_deliveries' using errcode = '42501';
      end if;
    end loop;

    if gained is null then
      if pg_catalog.json_typeof(stored) is distinct from 'object' then
        stored := '{}'::json;
      end if;
      select pg_catalog.json_object_agg(n.key, n.value order by n.position)
        into gained
        from pg_catalog.json_each(p.items) with ordinality as n(key, value, position)
       where n.key not in (select o.key from pg_catalog.json_each(stored) as o(key, value));
      update public.monthly_deliveries as d
         set "yearMonth" = coalesce(p.year_month, d."yearMonth"),
             "deliveredItems" = (
               select coalesce(pg_catalog.json_object_agg(m.key, m.value order by m.source, m.position),
                               '{}'::json)
                 from (select 0 as source, o.key, o.value, o.position
                         from pg_catalog.json_each(stored) with ordinality as o(key, value, position)
                       union all
                       select 1, n.key, n.value, n.position
                         from pg_catalog.json_each(coalesce(gained, '{}'::json))
                              with ordinality as n(key, value, position)) as m)
       where d.subscriber_id = p.subscriber_id and d.ration_id = p.ration_id;
    end if;

    if gained is not null and exists (select 1 from pg_catalog.json_object_keys(gained)) then
      perform sunbulon_internal.keep_handover(
        p.subscriber_id, p.ration_id, 'handed', gained,
        coalesce(pair_who -> (p.subscriber_id::text || '/' || p.ration_id::text),
                 pg_catalog.jsonb_build_object('kind', 'head')));
    end if;
  end loop;
  return total_rows;
end;
$$;

-- undo_delivered_items as before (20270102000200), each pair that gives
-- entries back keeping a hand-over of what it gave back.
create or replace function public.undo_delivered_items(p_rows json)
returns boolean
language plpgsql
volatile
security invoker
set search_path = ''
as $$
declare
  r json;
  sent json;
  stored json;
  remaining json;
begin
  if p_rows is null or pg_catalog.json_typeof(p_rows) <> 'array' then
    raise exception 'p_rows must be a json array' using errcode = '22023';
  end if;

  -- First every check, holding the rows: all or nothing.
  for r in select e.value from pg_catalog.json_array_elements(p_rows) as e(value) loop
    if pg_catalog.json_typeof(r) <> 'object' then
      raise exception 'each row of p_rows must be a json object' using errcode = '22023';
    end if;
    sent := r -> 'deliveredItems';
    if sent is null or pg_catalog.json_typeof(sent) <> 'object' then
      raise exception 'deliveredItems must be a json object' using errcode = '22023';
    end if;
    select d."deliveredItems" into stored
      from public.monthly_deliveries d
     where d.subscriber_id = (r ->> 'subscriber_id')::uuid and d.ration_id = (r ->> 'ration_id')::uuid
       for update;
    if not found then
      return false;
    end if;
    if pg_catalog.json_typeof(stored) is distinct from 'object' then
      stored := '{}'::json;
    end if;
    if exists (
      select 1
        from pg_catalog.json_each(sent) as s(key, value)
       where not exists (
         select 1
           from pg_catalog.json_each(stored) as o(key, value)
          where o.key = s.key and o.value::text = s.value::text)) then
      return false;
    end if;
  end loop;

  for r in select e.value from pg_catalog.json_array_elements(p_rows) as e(value) loop
    sent := r -> 'deliveredItems';
    if exists (select 1 from pg_catalog.json_object_keys(sent)) then
      perform sunbulon_internal.keep_handover((r ->> 'subscriber_id')::uuid, (r ->> 'ration_id')::uuid,
                                              'taken_back', sent, null);
    end if;
    select d."deliveredItems" into stored
      from public.monthly_deliveries d
     where d.subscriber_id = (r ->> 'subscriber_id')::uuid and d.ration_id = (r ->> 'ration_id')::uuid;
    if pg_catalog.json_typeof(stored) is distinct from 'object' then
      stored := '{}'::json;
    end if;
    select pg_catalog.json_object_agg(o.key, o.value order by o.position)
      into remaining
      from pg_catalog.json_each(stored) with ordinality as o(key, value, position)
     where not exists (select 1 from pg_catalog.json_each(sent) as s(key, value) where s.key = o.key);
    if remaining is null then
      delete from public.monthly_deliveries d
       where d.subscriber_id = (r ->> 'subscriber_id')::uuid and d.ration_id = (r ->> 'ration_id')::uuid;
    else
      update public.monthly_deliveries d
         set "deliveredItems" = remaining
       where d.subscriber_id = (r ->> 'subscriber_id')::uuid and d.ration_id = (r ->> 'ration_id')::uuid;
    end if;
  end loop;
  return true;
end;
$$;
