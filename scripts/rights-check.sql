-- Lists every right of a role on an object on which the description (the
-- rows of OBJRIGHT) and the engine's grants (RDB$USER_PRIVILEGES) disagree,
-- and every role of USRROLE the engine does not have. After any change made
-- in "Пользователи и права" or by the configurator it lists nothing.
--   isql-fb -user SYSDBA DATABASE -i scripts/rights-check.sql

select r.USRROLE_CAPT as ROLE_CAPT, r.USRROLE_NAME as ROLE_NAME, 'no such role in the engine' as PROBLEM
from USRROLE r
where not exists (select 1 from RDB$ROLES e where e.RDB$ROLE_NAME = r.USRROLE_NAME);

select r.USRROLE_CAPT as ROLE_CAPT, o.OBJ_TABLE as TABLE_NAME, p.P as PRIVILEGE_,
       case when p.DESCRIBED = 1 then 'described, not granted' else 'granted, not described' end as PROBLEM
from (
  select x.USRROLE_ID, x.OBJ_ID, 'S' as P, x.OBJRIGHT_SEL as DESCRIBED from OBJRIGHT x
  union all select x.USRROLE_ID, x.OBJ_ID, 'I', x.OBJRIGHT_INS from OBJRIGHT x
  union all select x.USRROLE_ID, x.OBJ_ID, 'U', x.OBJRIGHT_UPD from OBJRIGHT x
  union all select x.USRROLE_ID, x.OBJ_ID, 'D', x.OBJRIGHT_DEL from OBJRIGHT x
) p
join USRROLE r on r.USRROLE_ID = p.USRROLE_ID
join OBJ o on o.OBJ_ID = p.OBJ_ID
where r.USRROLE_NAME <> 'RDB$ADMIN'
  and coalesce(p.DESCRIBED, 0) <> (case when exists (
        select 1 from RDB$USER_PRIVILEGES g
        where g.RDB$USER = r.USRROLE_NAME and g.RDB$USER_TYPE = 13 and g.RDB$OBJECT_TYPE = 0
          and g.RDB$RELATION_NAME = o.OBJ_TABLE and g.RDB$PRIVILEGE = p.P and g.RDB$FIELD_NAME is null)
      then 1 else 0 end)
union all
select r.USRROLE_CAPT, g.RDB$RELATION_NAME, g.RDB$PRIVILEGE, 'granted, not described'
from RDB$USER_PRIVILEGES g
join USRROLE r on r.USRROLE_NAME = g.RDB$USER
where g.RDB$USER_TYPE = 13 and g.RDB$OBJECT_TYPE = 0 and g.RDB$PRIVILEGE in ('S', 'I', 'U', 'D')
  and not exists (select 1 from OBJRIGHT x join OBJ o on o.OBJ_ID = x.OBJ_ID
                  where x.USRROLE_ID = r.USRROLE_ID and o.OBJ_TABLE = g.RDB$RELATION_NAME);
