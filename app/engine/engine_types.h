// The open database in memory: the head record, the user forms and the database-wide
// tables stored in the head and forms elements. Plain records with the fixed table
// sizes of the file format; texts are single-byte strings in the database's code page.
//
// Slot arrays (icons, pictures, queries, buttons, …) always have their full size; only
// the entries below the matching count are in use. The element readers never let a
// count pass its table's size.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/settings.h"  // FontSpec
#include "app/core/shared_id_list.h"

namespace qen {

// ElementTypeWord: the first Int32 of every element. High nibble = kind, the rest = the
// kind's format version.
constexpr int32_t kHeadTypeWord = 0x10000013;    // current head format
constexpr int32_t kOldestHeadTypeWord = 0x10000001;
constexpr int32_t kFormsTypeWord = 0x20000001;
constexpr int32_t kRecordTypeWord = 0x30000003;
constexpr int32_t kFolderTypeWord = 0x40000002;
constexpr int32_t kOldFolderTypeWord = 0x40000001;  // without the property string
constexpr int32_t kFileTypeWord = 0x50000001;

// Fixed element ids.
constexpr int32_t kHeadElementId = 1;
constexpr int32_t kFormsElementId = 2;
constexpr int32_t kTopFolderId = 3;

// Table sizes of the head and forms elements (slot counts).
constexpr int kIconSlots = 257;
constexpr int kPictureSlots = 257;
constexpr int kSheetSlots = 257;    // table sheets; count at most 256 (one extra slot is stored)
constexpr int kParserSlots = 257;   // likewise
constexpr int kQuerySlots = 513;
constexpr int kButtonSlots = 129;
constexpr int kExpandedSlots = 33;  // count at most 32
constexpr int kPresetSlots = 257;
constexpr int kMaxForms = 33;       // FormTable has kMaxForms + 1 slots, slot 0 unused
constexpr int kOldColumnSlots = 129;
constexpr int kMaxRules = 32;       // rules of one rule set, header rule included
constexpr int kTextTemplateAreas = 9;
constexpr int kStoredTemplateAreas = 5;
constexpr int kMaxIcons = 254;      // the icon library is full here; the last slots stay empty
constexpr int kMaxSubFolders = 512;
constexpr int kMaxFolderRecords = 1000000;
constexpr int32_t kMaxStoredString = 64000000;

struct QueryDef {
  std::string name;
  bool flag = false;
  int32_t formId = 0;
  int32_t ruleSetId = 0;
  int32_t id = 0;
  std::string props;
};

struct UserButton {
  std::string caption;
  std::string tip;
  std::string options;
  int16_t hotKey = 0;
  int16_t iconIndex = 0;
  std::string action;
  std::string menuText;
};

struct Rule {
  int32_t fieldId = 0;
  int16_t op = 0;
  std::string operand;
  std::string secondText;
  std::string props;
};

struct RuleSet {
  int32_t formId = 0;
  int32_t id = 0;
  bool flags = false;
  std::string name;
  bool oldOr = false;  // older files only; written False
  std::string props;
  int16_t ruleCount = 0;
  std::vector<Rule> rules;  // at least ruleCount entries
};

struct LayoutElement {
  int16_t kind = 0;
  int32_t height = 0;
  int32_t id = 0;
  std::string props;
  int32_t width = 0;
  int32_t x = 0;
  int32_t y = 0;
  std::string formula;  // compiled formula text
};

struct LayoutArea {
  int32_t nextElementId = 1;
  int16_t elementCount = 0;
  int32_t formId = 0;
  int32_t height = 0;
  int32_t id = 0;
  std::string name;
  std::string props;
  int32_t oldWidth = 0;  // read from older heads for their conversion; written 0
  std::vector<LayoutElement> elements;
};

struct LayoutTemplate {
  std::array<int32_t, 6> areaIds{-1, -1, -1, -1, -1, -1};
  int32_t id = 0;
  std::string name;
  std::string props;
};

struct TimerEntry {
  std::string action;
  bool enabled = false;
  int32_t id = 0;
  std::string name;
  std::string props;
  std::string lastRun;
};

struct UserFunctionEntry {
  std::string body;
  int32_t id = 0;
  std::string name;
  std::string props;
};

struct DbGroup {
  std::string description;
  int32_t id = 0;
  int16_t accessLevel = 0;  // GroupAccessLevel 0..3
  std::string name;
  std::string props;
};

struct DbUser {
  int32_t active = 0;
  std::string description;
  int32_t groupId = 0;
  int32_t id = 0;
  std::string name;
  std::string props;
  // As stored: a salted hash (see password_hash.h), or the plain text of an older file
  // until the head is written again. Never shown, logged or dumped.
  std::string password;
  bool loggedIn = false;
};

struct DatabaseHead {
  std::string props;
  bool hasPassword = false;
  // The password the user entered this session (never written to the file) and the
  // text stored in the forms element for it (a salted hash, or the plain text of an
  // older file).
  std::string password;
  std::string storedPassword;
  int32_t passwordChecksum = 0;
  int32_t treeWidth = 0;
  FontSpec mainFont;
  int32_t contentSplit = 0;
  FontSpec secondFont;
  std::string variables;
  int32_t recycleBinId = 0;
  int32_t formCount = 0;
  int32_t nextFormId = 1;
  int32_t spare = 0;
  int32_t nextFolderSerial = 1;

  int32_t iconCount = 0;
  std::array<int32_t, kIconSlots> iconIds{};
  std::array<std::string, kIconSlots> iconNames;

  int32_t nextSheetId = 1;
  int16_t sheetCount = 0;
  std::array<std::string, kSheetSlots> sheets;

  int32_t nextParserId = 1;
  int16_t parserCount = 0;
  std::array<std::string, kParserSlots> parsers;

  int32_t pictureCount = 0;
  std::array<int32_t, kPictureSlots> pictureIds{};
  std::array<std::string, kPictureSlots> pictureNames;
  std::array<std::string, kPictureSlots> pictureKeys;

  std::array<QueryDef, kQuerySlots> queries;
  int16_t queryCount = 0;
  int32_t nextQueryId = 1000;

  int16_t backupOnOpen = 0;
  int16_t backupInterval = 0;

  int16_t buttonCount = 0;
  std::array<UserButton, kButtonSlots> buttons;

  int16_t expandedCount = 0;
  std::array<int32_t, kExpandedSlots> expandedIds{};

  int16_t presetCount = 0;
  int32_t nextPresetId = 1;
  std::array<std::string, kPresetSlots> presets;

  std::string filePath;  // the open file; not stored
};

struct FormSheet {
  int32_t id = 0;
  std::string name;
  std::string props;
};

struct FormTextTemplate {
  std::string name;
  int32_t id = 0;
  int16_t areaCount = 0;
  std::array<std::string, kTextTemplateAreas> areas;
  std::string props;
};

// ElementKind values.
enum ElementKind : int16_t {
  kElPicture = 0,
  kElLabel = 1,
  kElText = 2,
  kElButton = 3,
  kElCombo = 4,
  kElCheck = 5,
  kElMultiLine = 6,
  kElList = 7,
  kElActionButton = 8,
  kElRelatedGrid = 9,
  kElActionText = 10,
  kElShape = 11,
  kElImage = 12,
};

struct FormElement {
  int32_t id = 0;
  int32_t sheetId = 0;
  int16_t kind = 0;
  std::string name;
  int32_t left = 0, top = 0, width = 0, height = 0;
  FontSpec font;
  int16_t borderStyle = 0;
  int32_t backColor = 0;
  int32_t foreColor = 0;
  bool transparent = false;
  int16_t alignment = 0;
  bool tableColumn = false;
  int16_t valueB = 0;
  int16_t valueC = 0;
  std::string props;
  bool flagC = false;
};

struct UserForm {
  int32_t id = 0;
  int32_t nextElementId = 1;
  std::string name;
  std::string icon;
  int32_t width = 0, height = 0;
  int16_t layoutMode = 0;
  int32_t backColor = 0;
  int16_t backgroundMode = 0;
  bool backgroundFlag = false;
  int32_t mainFieldId = 0;
  std::string formCaption, tableCaption;
  int32_t valueA = 0, valueB = 0;
  bool flagA = false, flagB = false, flagC = false, flagD = false;
  int32_t valueC = 0, valueD = 0;
  std::string headerText;
  FontSpec headerFont;
  int32_t valueE = 0, valueF = 0, valueG = 0;
  FontSpec secondFont;
  int32_t colorA = 0, colorB = 0;
  int32_t valueH = 0;
  std::string reportTitle;
  FontSpec reportFont;
  bool flagE = false, flagF = false;
  int16_t pictureMode = 0;
  int16_t valueI = 0;
  std::string backgroundPicture;
  // The column table of the earliest files, entries 0 .. oldColumnCount-1 (at most
  // kOldColumnSlots), held as long as the file has them: every form of the engine carries
  // these, and slots for all of them made each form 5 KB.
  std::vector<int32_t> oldColumnWidths;
  std::vector<std::string> oldColumnKeys;
  int16_t oldColumnCount = 0;
  // The entries of that table there are (a count set without them reads none past them).
  int OldColumnsHeld() const {
    return static_cast<int>(std::min({static_cast<size_t>(std::max<int16_t>(oldColumnCount, 0)), oldColumnKeys.size(),
                                      oldColumnWidths.size()}));
  }
  bool specialColumn1 = false, specialColumn2 = false;
  int32_t oldRecordElementId = 0;
  // ElFormulaList: element ids and their formula texts, entries 0 .. count-1.
  int16_t formulaCount = 0;
  std::vector<int32_t> formulaIds;
  std::vector<std::string> formulaTexts;
  int32_t hiddenFromLists = 0;
  std::vector<FormSheet> sheets;
  int16_t sheetCount = 0;
  int32_t nextSheetId = 1;
  std::vector<FormElement> elements;
  int16_t elementCount = 0;
  std::vector<FormTextTemplate> textTemplates;
  int16_t textTemplateCount = 0;
  int32_t nextTextTemplateId = 1;
  std::string props;
};

// One folder (root) of the tree. The id lists hold exactly the counted entries.
struct RootRecord {
  int32_t id = 0;
  int32_t serial = 0;
  int32_t color = 0;
  int32_t parentId = 0;
  int32_t sheetId = -2;
  std::string name;
  std::string icon;
  std::vector<int32_t> subFolderIds;
  SharedIdList recordIds;  // shared by copies of the folder until one changes it
  int16_t state = 0;  // 0 normal, 1 no access, 2 unreadable; not stored
  std::string props;
};

// One data record: its id, the folder that lists it, its form (record type) and its
// stored fields, ids strictly ascending with the value of each at the same index.
// Negative field ids are the reserved fields (-10 attachments, -20 record links, -25
// access keys, -30 .. -39 relation links).
struct DbRecord {
  int32_t id = 0;
  int32_t folderId = kTopFolderId;
  int32_t formId = 0;
  std::vector<int32_t> fieldIds;
  std::vector<std::string> values;  // same size as fieldIds
  bool changed = false;              // set by edits; not stored
  int32_t FieldCount() const { return static_cast<int32_t>(fieldIds.size()); }
};

constexpr int kMaxRecordFields = 10000;
constexpr int32_t kCreatingRecordId = -88;  // a record still being made in the record window
constexpr int32_t kAccessFieldId = -25;

// Who holds which record for editing (holder = DbUser id, or a mark below -1: see
// kOwnUserElsewhere).
struct RecordLock {
  int32_t recordId = 0;
  int32_t holder = 0;
};

// A holder below -1 is this copy's own user at work in another copy: the serving copy marks
// the records such a copy holds kOwnUserElsewhere - its connection number, and a connected
// copy marks so the records its user holds in the serving copy's window. The user's id
// would read as held here, and the record as free to edit in both copies.
constexpr int32_t kOwnUserElsewhere = -2;

// An RGB colour in the Windows order 0x00BBGGRR.
constexpr int32_t Rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

}  // namespace qen
