-- Fixture: two agents, each with a contractor, a family linked to it, an
-- inactive family, a material, a ration and a delivery, written by each agent
-- through his own session. Leaves psql variables agent_a, family_a,
-- contractor_a, item_a, ration_a, delivery_a (and the same for b).
\ir helpers.sql

select tests.create_agent('a@example.test') as agent_a \gset
select tests.create_agent('b@example.test') as agent_b \gset

select tests.as_agent(:'agent_a');
insert into public.contractors (user_id, name) values (:'agent_a', 'متعهد أ') returning id as contractor_a \gset
insert into public.subscribers (user_id, "headOfHouseholdName", "familyMembers", status, contractor_id)
  values (:'agent_a', 'عائلة أ', '["فرد 1"]', 'active', :'contractor_a') returning id as family_a \gset
insert into public.subscribers (user_id, "headOfHouseholdName", status)
  values (:'agent_a', 'عائلة أ المحذوفة', 'inactive');
insert into public.items (user_id, name, "adultQuota", "childQuota", unit)
  values (:'agent_a', 'طحين', 9, 4.5, 'كيلو') returning id as item_a \gset
insert into public.rations (user_id, "rationNumber", "rationDate", "yearMonth", "itemQuantities", items_snapshot)
  values (:'agent_a', '1', '2024-05-01T00:00:00.000', '2024-05', json_build_object(:'item_a', 100),
          json_build_object(:'item_a', json_build_object('name', 'طحين', 'adultQuota', 9, 'childQuota', 4.5, 'unit', 'كيلو')))
  returning id as ration_a \gset
insert into public.monthly_deliveries (subscriber_id, ration_id, "yearMonth", "deliveredItems")
  values (:'family_a', :'ration_a', '2024-05',
          json_build_object(:'item_a', json_build_object('name', 'طحين', 'quotaUsed', 9, 'unit', 'كيلو')))
  returning id as delivery_a \gset

select tests.as_agent(:'agent_b');
insert into public.contractors (user_id, name) values (:'agent_b', 'متعهد ب') returning id as contractor_b \gset
insert into public.subscribers (user_id, "headOfHouseholdName", "familyMembers", status, contractor_id)
  values (:'agent_b', 'عائلة ب', '[]', 'active', :'contractor_b') returning id as family_b \gset
insert into public.subscribers (user_id, "headOfHouseholdName", status)
  values (:'agent_b', 'عائلة ب المحذوفة', 'inactive');
insert into public.items (user_id, name, "adultQuota", "childQuota", unit)
  values (:'agent_b', 'رز', 3, 1, 'كيلو') returning id as item_b \gset
insert into public.rations (user_id, "rationNumber", "rationDate", "yearMonth", "itemQuantities", items_snapshot)
  values (:'agent_b', '7', '2024-05-02T00:00:00.000', '2024-05', json_build_object(:'item_b', 30),
          json_build_object(:'item_b', json_build_object('name', 'رز', 'adultQuota', 3, 'childQuota', 1, 'unit', 'كيلو')))
  returning id as ration_b \gset
insert into public.monthly_deliveries (subscriber_id, ration_id, "yearMonth", "deliveredItems")
  values (:'family_b', :'ration_b', '2024-05',
          json_build_object(:'item_b', json_build_object('name', 'رز', 'quotaUsed', 3, 'unit', 'كيلو')))
  returning id as delivery_b \gset

select tests.as_owner();
