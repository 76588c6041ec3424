// The sample database's content, added to a freshly created database in the open store.
#pragma once

namespace qendb_sample {

// False when something could not be written.
bool FillSampleDatabase();

// The lodging template that the new-database wizard copies: the forms, folders, global
// variable names and the settings record of a small hotel, and the user function "newdb"
// that writes the wizard's answers (the variables qen_name ... qen_room9) into that record.
bool FillLodgingTemplate();

// The user's template database: template forms for the new-form wizard (Contact, Product,
// Task) and report styles for the report-style wizard, each with its column samples.
bool FillTemplatesDatabase();

}  // namespace qendb_sample
