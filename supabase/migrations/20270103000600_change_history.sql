-- Reading the change record: a page of an agent's entries, newest first, by
-- family, by ration, by date and by a family's name or card.
--
-- Every entry names the family and the ration it concerns (subscriber_id,
-- ration_id), filled when it is written: a family's own entries name it, a
-- row of another table names the family and ration of its own fields, and an
-- update that changed neither (a delivery record given more materials) names
-- those of the row as it stands. These two
-- columns are an index of the record, outside its hash: the chain vouches
-- for the fields they come from. The built-in backend fills them the same way
-- (server/src/Migrations.cpp).

alter table public.change_log add column subscriber_id text, add column ration_id text;

-- What an entry of `table_name`'s row `row_id` is about (`about`:
-- subscriber_id or ration_id): a family's or a ration's own row, else the
-- value its fields name, else, for a table whose rows have that column, the
-- row as it stands (an update that changed neither); none otherwise.
create function public.change_log_about(
  table_name text, row_id text, fields_before jsonb, fields_after jsonb, about text) returns text
language plpgsql stable security definer
set search_path = ''
as $$
declare
  named text;
  id_type regtype;
begin
  -- (A condition of its own: an if reads up to the first then.)
  named := case about when 'subscriber_id' then 'subscribers' else 'rations' end;
  if table_name = named then
    return row_id;
  end if;
  named := coalesce(fields_after ->> about, fields_before ->> about);
  if named is not null or fields_after is null or fields_before is null then
    return named; -- an addition or a deletion holds the whole row
  end if;
  if exists (select 1 from pg_catalog.pg_attribute a
              where a.attrelid = to_regclass('public.' || quote_ident(table_name))
                and a.attname = about and a.attnum > 0 and not a.attisdropped) then
    select a.atttypid::regtype into id_type
      from pg_catalog.pg_attribute a
     where a.attrelid = to_regclass('public.' || quote_ident(table_name)) and a.attname = 'id' and not a.attisdropped;
    if id_type = 'uuid'::regtype then
      if row_id ~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then
        execute format('select %I::text from public.%I where id = $1::uuid', about, table_name) into named
          using row_id;
      end if;
    elsif id_type is not null then
      execute format('select %I::text from public.%I where id::text = $1', about, table_name) into named
        using row_id;
    end if;
  end if;
  return named;
end;
$$;

-- The common cases in place (a family's or ration's own entry, a row naming
-- both), the rest through change_log_about: a call of a function with its
-- own settings costs a delivery merge a part of its time.
create function public.change_log_fill_about() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  new.subscriber_id := case when new.table_name = 'subscribers' then new.row_id
                            else coalesce(new.fields_after ->> 'subscriber_id', new.fields_before ->> 'subscriber_id') end;
  new.ration_id := case when new.table_name = 'rations' then new.row_id
                        else coalesce(new.fields_after ->> 'ration_id', new.fields_before ->> 'ration_id') end;
  if new.fields_before is not null and new.fields_after is not null then
    if new.subscriber_id is null and new.table_name <> 'rations' then
      new.subscriber_id := public.change_log_about(new.table_name, new.row_id, new.fields_before, new.fields_after,
                                                   'subscriber_id');
    end if;
    if new.ration_id is null and new.table_name <> 'subscribers' then
      new.ration_id := public.change_log_about(new.table_name, new.row_id, new.fields_before, new.fields_after,
                                               'ration_id');
    end if;
  end if;
  return new;
end;
$$;
create trigger change_log_fill_about before insert on public.change_log
  for each row execute function public.change_log_fill_about();

-- The entries written before: filled once, by the tables' owner, as above,
-- and an update of a row since gone from its earlier entries of that row.
alter table public.change_log disable trigger change_log_insert_only;
update public.change_log c
   set subscriber_id = coalesce(
         public.change_log_about(c.table_name, c.row_id, c.fields_before, c.fields_after, 'subscriber_id'),
         (select coalesce(e.fields_after ->> 'subscriber_id', e.fields_before ->> 'subscriber_id')
            from public.change_log e
           where e.user_id = c.user_id and e.table_name = c.table_name and e.row_id = c.row_id
             and coalesce(e.fields_after ->> 'subscriber_id', e.fields_before ->> 'subscriber_id') is not null
           limit 1)),
       ration_id = coalesce(
         public.change_log_about(c.table_name, c.row_id, c.fields_before, c.fields_after, 'ration_id'),
         (select coalesce(e.fields_after ->> 'ration_id', e.fields_before ->> 'ration_id')
            from public.change_log e
           where e.user_id = c.user_id and e.table_name = c.table_name and e.row_id = c.row_id
             and coalesce(e.fields_after ->> 'ration_id', e.fields_before ->> 'ration_id') is not null
           limit 1));
alter table public.change_log enable trigger change_log_insert_only;

create index change_log_family on public.change_log (user_id, subscriber_id, seq);
create index change_log_ration on public.change_log (user_id, ration_id, seq);
create index change_log_time on public.change_log (user_id, at);
create index change_log_kind on public.change_log (user_id, table_name, action);

-- One page of the calling agent's entries, newest first: those about family
-- p_subscriber_id and ration p_ration_id (either null: any), written from
-- p_from until before p_to, about a family whose name or card (as it stands,
-- as it was added, or as it was when deleted) holds the text p_search (no
-- pattern), numbered below
-- p_before_seq, at most p_limit of them (50 when null or below 1, 500 at
-- most). Beside them, the name and card of each family and the number and
-- date of each ration they name, as they stand now.
--   {"entries":[{"seq","at","actor_id","installation_id","table_name","row_id",
--     "action","before","after","subscriber_id","ration_id"}...],
--    "families":{id:{"name","card"}}, "rations":{id:{"number","date"}}}
create function public.get_change_history(
  p_subscriber_id text, p_ration_id text, p_from timestamptz, p_to timestamptz, p_search text,
  p_before_seq bigint, p_limit integer) returns json
language plpgsql stable
set search_path = ''
as $$
declare
  uid uuid := auth.uid();
  size integer := case when p_limit is null or p_limit < 1 then 50 else least(p_limit, 500) end;
  needle text := nullif(p_search, '');
  page json;
begin
  if uid is null then
    raise exception 'permission denied for function get_change_history' using errcode = '42501';
  end if;
  with page_entries as (
    select c.*
      from public.change_log c
     where c.user_id = uid
       and (p_subscriber_id is null or c.subscriber_id = lower(p_subscriber_id))
       and (p_ration_id is null or c.ration_id = lower(p_ration_id))
       and (p_from is null or c.at >= p_from)
       and (p_to is null or c.at < p_to)
       and (p_before_seq is null or c.seq < p_before_seq)
       and (needle is null or c.subscriber_id in (
             select s.id::text from public.subscribers s
              where s.user_id = uid
                and (strpos(s."headOfHouseholdName", needle) > 0 or strpos(s."rationCardNumber", needle) > 0)
             union
             select f.row_id from public.change_log f
              where f.user_id = uid and f.table_name = 'subscribers' and f.action in ('insert', 'delete')
                and (strpos(f.fields_after ->> 'headOfHouseholdName', needle) > 0
                     or strpos(f.fields_before ->> 'headOfHouseholdName', needle) > 0
                     or strpos(f.fields_after ->> 'rationCardNumber', needle) > 0
                     or strpos(f.fields_before ->> 'rationCardNumber', needle) > 0)))
     order by c.seq desc
     limit size
  )
  select json_build_object(
           'entries', coalesce((select json_agg(json_build_object(
               'seq', e.seq,
               'at', to_char(e.at at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"'),
               'actor_id', e.actor_id, 'installation_id', e.installation_id, 'table_name', e.table_name,
               'row_id', e.row_id, 'action', e.action, 'before', e.fields_before, 'after', e.fields_after,
               'subscriber_id', e.subscriber_id, 'ration_id', e.ration_id) order by e.seq desc)
             from page_entries e), '[]'::json),
           'families', coalesce((select json_object_agg(s.id, json_build_object(
               'name', s."headOfHouseholdName", 'card', s."rationCardNumber"))
             from public.subscribers s
            where s.user_id = uid and s.id::text in (select e.subscriber_id from page_entries e)), '{}'::json),
           'rations', coalesce((select json_object_agg(r.id, json_build_object(
               'number', r."rationNumber", 'date', r."rationDate"))
             from public.rations r
            where r.user_id = uid and r.id::text in (select e.ration_id from page_entries e)), '{}'::json))
    into page;
  return page;
end;
$$;

revoke all on function public.change_log_about(text, text, jsonb, jsonb, text) from public, anon, authenticated;
revoke all on function public.change_log_fill_about() from public, anon, authenticated, service_role;
revoke all on function public.get_change_history(text, text, timestamptz, timestamptz, text, bigint, integer)
  from public, anon;
grant execute on function public.get_change_history(text, text, timestamptz, timestamptz, text, bigint, integer)
  to authenticated, service_role;
