-- Change feeds for the dashboard, which follows the counter: a ration
-- recorded, corrected or deleted, and every delivery record written, on this
-- computer or another, reload its figures. The application asks only to be
-- told (it reads the figures again through the procedures), and row-level
-- security decides, as for every feed, which changes reach which agent.
alter publication supabase_realtime add table public.rations, public.monthly_deliveries;
