-- The notices an agent sends his families by WhatsApp or SMS from his own
-- phone or computer: what was sent, about which ration, when. Kept with the
-- family, so that the open list of a ration shows who was already told and no
-- family is told twice by mistake.
--
-- A notice names its family together with the agent, so it can only name a
-- family of the agent who sent it; it goes when the family goes. A notice
-- sent is never changed: the agent reads, adds and removes his own.

alter table public.subscribers
  add constraint subscribers_id_user_id_key unique (id, user_id);

create table public.family_notices (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  subscriber_id uuid not null,
  ration_id uuid references public.rations (id) on delete set null,
  kind text not null check (kind in ('ration_arrived', 'delivery_summary', 'debt_reminder')),
  channel text not null check (channel in ('whatsapp', 'sms')),
  message text not null,
  created_at timestamptz not null default now(),
  foreign key (subscriber_id, user_id)
    references public.subscribers (id, user_id)
    on delete cascade
);

create index family_notices_family_idx on public.family_notices (subscriber_id, created_at);
create index family_notices_ration_idx on public.family_notices (ration_id);

revoke all on table public.family_notices from anon, authenticated;
grant select, insert, delete on table public.family_notices to authenticated;

alter table public.family_notices enable row level security;

create policy "agent reads own notices" on public.family_notices
  for select to authenticated using (user_id = (select auth.uid()));
-- The ration too must be his, when one is named.
create policy "agent adds own notices" on public.family_notices
  for insert to authenticated with check (
    user_id = (select auth.uid())
    and (ration_id is null
         or exists (select 1 from public.rations r
                     where r.id = ration_id and r.user_id = (select auth.uid()))));
create policy "agent deletes own notices" on public.family_notices
  for delete to authenticated using (user_id = (select auth.uid()));
