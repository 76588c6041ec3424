// The mail client's side of the user's mail store: the connection and the folder picker
// (mail_store_connect.h), contacts and distribution lists (mail_store_contacts.h). The import
// of incoming mails into records lives with the parsers (importexport/mail_import.h).
#pragma once

#include "network/mail_store_connect.h"
#include "network/mail_store_contacts.h"
