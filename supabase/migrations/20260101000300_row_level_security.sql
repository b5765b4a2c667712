-- Row-level security: an agent reads and writes only his own rows.
--
-- A hosted project grants every table of schema public to anon, authenticated
-- and service_role by default; the grants are narrowed here first, then
-- policies decide which rows a signed-in agent reaches. The anon key alone
-- reaches nothing. service_role bypasses row-level security (it is what the
-- project's own server functions use), so it keeps its rights.
--
-- Each "with check" repeats the owner test, so an insert or an update cannot
-- hand a row to another agent. auth.uid() is wrapped in a sub-select so that it
-- is evaluated once per statement, not once per row.

revoke all on table
  public.subscribers, public.items, public.rations, public.monthly_deliveries,
  public.contractors, public.profiles, public.notifications
  from anon, authenticated;

grant select, insert, update, delete on table
  public.subscribers, public.items, public.rations, public.monthly_deliveries,
  public.contractors
  to authenticated;
-- Profiles are created by the sign-up trigger and removed with the account.
grant select, insert, update on table public.profiles to authenticated;
-- Notifications are written by the project's operators (service role) only.
grant select on table public.notifications to authenticated;

alter table public.subscribers enable row level security;
alter table public.items enable row level security;
alter table public.rations enable row level security;
alter table public.monthly_deliveries enable row level security;
alter table public.contractors enable row level security;
alter table public.profiles enable row level security;
alter table public.notifications enable row level security;

-- Tables owned by the agent through user_id.
create policy "agent reads own families" on public.subscribers
  for select to authenticated using (user_id = (select auth.uid()));
create policy "agent adds own families" on public.subscribers
  for insert to authenticated with check (user_id = (select auth.uid()));
create policy "agent changes own families" on public.subscribers
  for update to authenticated
  using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));
create policy "agent deletes own families" on public.subscribers
  for delete to authenticated using (user_id = (select auth.uid()));

create policy "agent reads own items" on public.items
  for select to authenticated using (user_id = (select auth.uid()));
create policy "agent adds own items" on public.items
  for insert to authenticated with check (user_id = (select auth.uid()));
create policy "agent changes own items" on public.items
  for update to authenticated
  using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));
create policy "agent deletes own items" on public.items
  for delete to authenticated using (user_id = (select auth.uid()));

create policy "agent reads own rations" on public.rations
  for select to authenticated using (user_id = (select auth.uid()));
create policy "agent adds own rations" on public.rations
  for insert to authenticated with check (user_id = (select auth.uid()));
create policy "agent changes own rations" on public.rations
  for update to authenticated
  using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));
create policy "agent deletes own rations" on public.rations
  for delete to authenticated using (user_id = (select auth.uid()));

create policy "agent reads own contractors" on public.contractors
  for select to authenticated using (user_id = (select auth.uid()));
create policy "agent adds own contractors" on public.contractors
  for insert to authenticated with check (user_id = (select auth.uid()));
create policy "agent changes own contractors" on public.contractors
  for update to authenticated
  using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));
create policy "agent deletes own contractors" on public.contractors
  for delete to authenticated using (user_id = (select auth.uid()));

-- Deliveries carry no owner column: a row is the agent's when both its family
-- and its ration are his. The same test guards reads and writes, so a delivery
-- can neither be read through another agent's ration nor point one's family at
-- another agent's ration. The sub-selects see only the caller's own rows.
-- Reads and deletes touch many rows at once (a ration's deliveries), so their
-- test is a list of the agent's ids built once per statement; writes touch a
-- row or a few, so theirs looks the family and the ration up by key.
create policy "agent reads own deliveries" on public.monthly_deliveries
  for select to authenticated using (
    subscriber_id in (select s.id from public.subscribers s where s.user_id = (select auth.uid()))
    and ration_id in (select r.id from public.rations r where r.user_id = (select auth.uid()))
  );
create policy "agent adds own deliveries" on public.monthly_deliveries
  for insert to authenticated with check (
    exists (select 1 from public.subscribers s
             where s.id = subscriber_id and s.user_id = (select auth.uid()))
    and exists (select 1 from public.rations r
                 where r.id = ration_id and r.user_id = (select auth.uid()))
  );
create policy "agent changes own deliveries" on public.monthly_deliveries
  for update to authenticated
  using (
    exists (select 1 from public.subscribers s
             where s.id = subscriber_id and s.user_id = (select auth.uid()))
    and exists (select 1 from public.rations r
                 where r.id = ration_id and r.user_id = (select auth.uid()))
  )
  with check (
    exists (select 1 from public.subscribers s
             where s.id = subscriber_id and s.user_id = (select auth.uid()))
    and exists (select 1 from public.rations r
                 where r.id = ration_id and r.user_id = (select auth.uid()))
  );
create policy "agent deletes own deliveries" on public.monthly_deliveries
  for delete to authenticated using (
    subscriber_id in (select s.id from public.subscribers s where s.user_id = (select auth.uid()))
    and ration_id in (select r.id from public.rations r where r.user_id = (select auth.uid()))
  );

-- The profile's id is the agent's user id.
create policy "agent reads own profile" on public.profiles
  for select to authenticated using (id = (select auth.uid()));
create policy "agent adds own profile" on public.profiles
  for insert to authenticated with check (id = (select auth.uid()));
create policy "agent changes own profile" on public.profiles
  for update to authenticated
  using (id = (select auth.uid())) with check (id = (select auth.uid()));

-- Announcements are for every signed-in agent; no policy lets anyone but the
-- service role write them.
create policy "signed-in agents read notifications" on public.notifications
  for select to authenticated using (true);
