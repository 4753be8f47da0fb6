-- Does the database still describe itself? Every table has its OBJ row and
-- every column its FLD row, every foreign key its DEP row pointing at the
-- right parent, and the reverse. USRCRED, the credential table that no
-- window may show, is kept out of the model on purpose. Prints one line for
-- each thing out of place, then the counts checked:
--   isql-fb -user SYSDBA DATABASE -i scripts/self-description.sql
set list off;
set heading off;
select 'table without OBJ: ' || trim(r.rdb$relation_name) from rdb$relations r
 where coalesce(r.rdb$system_flag, 0) = 0 and r.rdb$view_blr is null and r.rdb$relation_name not in ('USRCRED', 'DBINFO')
   and not exists (select 1 from OBJ o where o.OBJ_TABLE = trim(r.rdb$relation_name));
select 'OBJ without table: ' || o.OBJ_TABLE from OBJ o
 where not exists (select 1 from rdb$relations r where trim(r.rdb$relation_name) = o.OBJ_TABLE);
select 'column without FLD: ' || o.OBJ_TABLE || '.' || trim(rf.rdb$field_name) from rdb$relation_fields rf
 join OBJ o on o.OBJ_TABLE = trim(rf.rdb$relation_name)
 where not exists (select 1 from FLD f where f.OBJ_ID = o.OBJ_ID and f.FLD_FIELD = trim(rf.rdb$field_name));
select 'FLD without column: ' || o.OBJ_TABLE || '.' || f.FLD_FIELD from FLD f join OBJ o on o.OBJ_ID = f.OBJ_ID
 where coalesce(f.FLD_VIRT, 0) = 0
   and not exists (select 1 from rdb$relation_fields rf where trim(rf.rdb$relation_name) = o.OBJ_TABLE
                   and trim(rf.rdb$field_name) = f.FLD_FIELD);
select 'foreign key without DEP: ' || trim(rc.rdb$relation_name) || '.' || trim(s.rdb$field_name)
 from rdb$relation_constraints rc join rdb$index_segments s on s.rdb$index_name = rc.rdb$index_name
 where rc.rdb$constraint_type = 'FOREIGN KEY' and rc.rdb$relation_name not in ('USRCRED', 'DBINFO')
   and not exists (select 1 from DEP d join FLD f on f.FLD_ID = d.FLD_ID join OBJ o on o.OBJ_ID = f.OBJ_ID
                   where o.OBJ_TABLE = trim(rc.rdb$relation_name) and f.FLD_FIELD = trim(s.rdb$field_name));
select 'DEP without foreign key: ' || o.OBJ_TABLE || '.' || f.FLD_FIELD from DEP d
 join FLD f on f.FLD_ID = d.FLD_ID join OBJ o on o.OBJ_ID = f.OBJ_ID
 where not exists (select 1 from rdb$relation_constraints rc join rdb$index_segments s on s.rdb$index_name = rc.rdb$index_name
                   where rc.rdb$constraint_type = 'FOREIGN KEY' and trim(rc.rdb$relation_name) = o.OBJ_TABLE
                   and trim(s.rdb$field_name) = f.FLD_FIELD);
select 'DEP parent differs from FK target: ' || o.OBJ_TABLE || '.' || f.FLD_FIELD from DEP d
 join FLD f on f.FLD_ID = d.FLD_ID join OBJ o on o.OBJ_ID = f.OBJ_ID join OBJ p on p.OBJ_ID = d.OBJ_ID
 where not exists (select 1 from rdb$relation_constraints rc join rdb$index_segments s on s.rdb$index_name = rc.rdb$index_name
                   join rdb$ref_constraints rr on rr.rdb$constraint_name = rc.rdb$constraint_name
                   join rdb$relation_constraints pk on pk.rdb$constraint_name = rr.rdb$const_name_uq
                   where rc.rdb$constraint_type = 'FOREIGN KEY' and trim(rc.rdb$relation_name) = o.OBJ_TABLE
                   and trim(s.rdb$field_name) = f.FLD_FIELD and trim(pk.rdb$relation_name) = p.OBJ_TABLE);
select 'checked: ' || (select count(*) from OBJ) || ' objects, ' || (select count(*) from FLD) || ' fields, ' || (select count(*) from DEP) || ' links' from rdb$database;
