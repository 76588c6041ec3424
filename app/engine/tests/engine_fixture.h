// Shared set-up of the engine tests: a fresh store file in a private folder, the language
// texts of the source tree, the hosts of the subsystems above the engine, and helpers to
// write and read raw elements.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/commands_window_hosts.h"
#include "app/commands/engine_commands.h"
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/tests/engine_start.h"
#include "app/engine/login_guard.h"
#include "app/layout/layout_tables.h"
#include "app/scripts/action_text.h"
#include "app/sheets/sheet_defaults.h"
#include "store/include/vaultrin.h"

namespace qen::test {

inline std::string SourceRoot() { return std::string(QEN_SOURCE_DIR) + "/"; }

// The one application object of the engine tests, made on first use by whichever test
// needs one. Icons and pictures need the graphical kind; widgets must not be there, or
// the engine's questions would open windows instead of the scripted prompts these tests
// answer. Another kind made earlier would leave later tests depending on the order they
// run in: that stops the program with the reason.
inline QGuiApplication& EngineApp() {
  if (QCoreApplication::instance() == nullptr) {
    static int argc = 1;
    static char name[] = "engine_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
  }
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (app == nullptr || QCoreApplication::instance()->inherits("QApplication"))
    qFatal("the engine tests need one application object with graphics and without widgets");
  return *app;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The engine's tests do not wait for the disk on each change (the store's crash tests
    // cover syncing); the setting test clears this for itself.
    qputenv("QEN_STORE_SYNC", "off");
    LoadSourceTextsOnce();
    RegisterProgramEngineHosts();
    // Wrong passwords of one test slow no login of the next.
    LocalLoginGuard() = LoginGuard{};
    LocalLoginPacing() = LoginPacing{};
    Engine& e = Eng();
    e.CloseStoreFile();
    e.ResetTables();
    e.NetMode = 0;
    e.NoDatabaseOpen = false;
    static int counter = 0;
    path_ = Path("test" + std::to_string(counter++) + ".qen");
    ASSERT_EQ(ffCreate(path_.c_str()), 1);
    e.StoreOpen = true;
  }

  void TearDown() override {
    Eng().CloseStoreFile();
    Hosts() = EngineHosts{};
  }

  std::string Path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }

  // Creates elements until the store hands out the wanted id (fixed ids 1, 2, 3).
  static int32_t CreateRaw(const std::vector<uint8_t>& body) {
    ffCreateElBegin();
    int32_t n = static_cast<int32_t>(body.size());
    if (n > 0) ffOutArr(body.data(), &n);
    int32_t id = 0;
    ffCreateElEnd(&id);
    return id;
  }
  static bool UpdateRaw(int32_t id, const std::vector<uint8_t>& body) {
    ffUpdateElBegin();
    int32_t n = static_cast<int32_t>(body.size());
    if (n > 0) ffOutArr(body.data(), &n);
    return ffUpdateElEnd(&id) == 1;
  }
  // Element bytes after the type word.
  static std::vector<uint8_t> ReadRaw(int32_t id) {
    std::vector<uint8_t> bytes(1 << 20);
    int32_t capacity = static_cast<int32_t>(bytes.size());
    int32_t length = 0;
    ffReadElToArrN(&id, bytes.data(), &capacity, &length);
    bytes.resize(static_cast<size_t>(length));
    return bytes;
  }
  // Adds an element of the given kind and properties to form 1 (in memory) and returns it.
  static FormElement& AddFormElement(int32_t id, int16_t kind, const std::string& name,
                                     const std::vector<std::pair<std::string, std::string>>& props) {
    UserForm& f = Eng().FormTable[1];
    FormElement el;
    el.id = id;
    el.kind = kind;
    el.name = name;
    for (const auto& [k, v] : props) ParSet(el.props, k, v);
    f.elements.push_back(el);
    f.elementCount = static_cast<int16_t>(f.elements.size());
    return f.elements.back();
  }

  // Makes elements 1 and 2 (placeholders) so that head and forms can be written.
  static void MakeHeadAndFormsElements() {
    int32_t id = 0;
    Eng().neCreateElement(id, kHeadTypeWord);
    ASSERT_EQ(id, kHeadElementId);
    Eng().neCreateElement(id, kFormsTypeWord);
    ASSERT_EQ(id, kFormsElementId);
  }

  QTemporaryDir dir_;
  std::string path_;
};

// Little-endian element bytes, written field by field like the engine writes them.
class Bytes {
 public:
  Bytes& I32(int32_t v) {
    for (int i = 0; i < 4; ++i) b_.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
  }
  Bytes& I16(int16_t v) {
    b_.push_back(static_cast<uint8_t>(v & 0xFF));
    b_.push_back(static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF));
    return *this;
  }
  Bytes& Bool(bool v) { return I16(v ? -1 : 0); }
  Bytes& Str(const std::string& s) {
    I32(static_cast<int32_t>(s.size()));
    b_.insert(b_.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& Font(const std::string& name = "Arial", int16_t size = 10, bool bold = false, bool italic = false) {
    return Bool(bold).Bool(italic).Str(name).I16(size);
  }
  Bytes& Raw(const std::vector<uint8_t>& more) {
    b_.insert(b_.end(), more.begin(), more.end());
    return *this;
  }
  const std::vector<uint8_t>& data() const { return b_; }
  size_t size() const { return b_.size(); }

 private:
  std::vector<uint8_t> b_;
};

inline bool Contains(const std::vector<uint8_t>& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

}  // namespace qen::test
