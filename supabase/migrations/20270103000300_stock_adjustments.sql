-- Stock adjustments: what was lost or found of a ration's material after it
-- was received (a torn bag, a short delivery from the store, a surplus at the
-- count), with its reason, a note and its day. They enter what is left in
-- store: losses subtract, what was found adds. For the reason "أخرى" the agent
-- says which way; the other reasons have their own.
--
-- An adjustment is the agent's own and goes with its ration. created_by is the
-- account that wrote it, installation_id the computer (as the change record
-- names them).
--
-- Also: rations.arrival_notes, what the agent saw of each material when the
-- batch arrived (material id -> text).

create table public.stock_adjustments (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  ration_id uuid not null references public.rations (id) on delete cascade,
  item_id text not null,
  quantity numeric not null check (quantity > 0),
  direction text not null check (direction in ('loss', 'found')),
  reason text not null check (reason in ('تالف', 'نقص عند الاستلام', 'مفقود', 'فائض', 'أخرى')),
  note text not null default '',
  adjusted_on date not null default current_date,
  created_by uuid default auth.uid(),
  installation_id text,
  created_at timestamptz not null default now(),
  constraint stock_adjustments_reason_direction check (
    reason = 'أخرى'
    or (reason = 'فائض' and direction = 'found')
    or (reason in ('تالف', 'نقص عند الاستلام', 'مفقود') and direction = 'loss'))
);

create index stock_adjustments_ration_idx on public.stock_adjustments (ration_id, created_at);

revoke all on table public.stock_adjustments from anon, authenticated;
grant select, insert, update, delete on table public.stock_adjustments to authenticated;

alter table public.stock_adjustments enable row level security;

-- The ration must be his too; the writer is the signed-in account.
create policy "agent reads own adjustments" on public.stock_adjustments
  for select to authenticated using (user_id = (select auth.uid()));
create policy "agent adds own adjustments" on public.stock_adjustments
  for insert to authenticated with check (
    user_id = (select auth.uid())
    and created_by = (select auth.uid())
    and exists (select 1 from public.rations r
                 where r.id = ration_id and r.user_id = (select auth.uid())));
create policy "agent changes own adjustments" on public.stock_adjustments
  for update to authenticated
  using (user_id = (select auth.uid()))
  with check (
    user_id = (select auth.uid())
    and created_by = (select auth.uid())
    and exists (select 1 from public.rations r
                 where r.id = ration_id and r.user_id = (select auth.uid())));
create policy "agent removes own adjustments" on public.stock_adjustments
  for delete to authenticated using (user_id = (select auth.uid()));

create trigger record_change after insert or update or delete on public.stock_adjustments
  for each row execute function public.record_change();

alter table public.rations add column arrival_notes json;

-- The persons of ration p_ration_id's families snapshot, as its dues are
-- reckoned: each entry that is a map counts its familyMembers (when a list)
-- plus one. {"persons": n}, or {} when the ration id is unknown, malformed or
-- another agent's. A number in place of the whole snapshot.
create function public.get_ration_persons(p_ration_id text)
returns json
language plpgsql
stable
security invoker
set search_path = ''
as $$
declare
  ration uuid;
  families json;
  total bigint;
begin
  begin
    ration := p_ration_id::uuid;
  exception when invalid_text_representation then
    return '{}'::json;
  end;
  select r.subscribers_snapshot into families
    from public.rations r
   where r.id = ration and r.user_id = auth.uid();
  if not found then
    return '{}'::json;
  end if;
  if families is null or pg_catalog.json_typeof(families) <> 'array' then
    return pg_catalog.json_build_object('persons', 0);
  end if;
  select coalesce(sum(1 + case when pg_catalog.json_typeof(e -> 'familyMembers') = 'array'
                               then pg_catalog.json_array_length(e -> 'familyMembers') else 0 end), 0)
    into total
    from pg_catalog.json_array_elements(families) e
   where pg_catalog.json_typeof(e) = 'object';
  return pg_catalog.json_build_object('persons', total);
end;
$$;

revoke all on function public.get_ration_persons(text) from public, anon;
grant execute on function public.get_ration_persons(text) to authenticated, service_role;
