// The record window of a copy connected to a serving copy (net_peer in its own process on
// 127.0.0.1): what another copy saves reaches the window, so that an edit made there
// afterwards keeps it.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

#include "app/commands/commands_hosts.h"
#include "app/commands/record_windows.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/field_changes.h"
#include "app/runforms/form_host.h"
#include "app/runforms/record_form.h"
#include "network/net_module.h"
#include "network/tests/engine_without_database.h"
#include "network/tests/share_test_peers.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::test {
namespace {

using runforms::RecordForm;

class SharedRecordFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    net::test::StartEngineWithoutDatabase();
    ResetRecordWindows();
    runforms::RegisterRecordWindowHosts();
    net::NetModule& net = net::NetModule::Instance();
    net.netInit();
    // The first form gets five text fields (name, city, ...); the bench user has no
    // password, so the serving copy shares knowingly without.
    peer_ = std::make_unique<net::test::GuardedPeer>(
        dir_.filePath("shared.qen"),
        QStringList{"--guests", "--bench", "1", "1", "--share-without-passwords"});
    ASSERT_GT(peer_->port, 0);
    ASSERT_EQ(peer_->recordIds.size(), 3u);
    peer_->Line();  // the bench folder
    net.NetPort = peer_->port;
    net.NetHost.clear();
    ASSERT_TRUE(net.netConnect("User 1", "pw1"));
  }
  void TearDown() override {
    if (Eng().NetMode == 2) net::NetModule::Instance().netDisconnect();
    peer_.reset();
    ResetRecordWindows();
    CHosts() = CommandsHosts{};
    Hosts() = EngineHosts{};
  }
  ui::TextBox* Box(RecordForm& w, int element) {
    const UserForm& form = Eng().FormTable[1];
    return dynamic_cast<ui::TextBox*>(w.Host().ElementControl(form.elements[static_cast<size_t>(element)].id));
  }
  // The user types "Kiel" into the window's city box and saves with OK: the serving copy's
  // file then holds the record with the name "Room 1+" beside that city.
  void TypeCityAndSaveBesideTheNewName(RecordForm& w, int32_t id) {
    const UserForm& form = Eng().FormTable[1];
    Box(w, 1)->setFocus();
    QTest::keyClicks(Box(w, 1), "Kiel");
    w.findChild<QPushButton*>(QStringLiteral("OkButt"))->click();
    EXPECT_FALSE(w.isVisible());
    const std::string stored = "VALUES " + std::to_string(form.elements[0].id) + "=Room 1+|" +
                               std::to_string(form.elements[1].id) + "=Kiel";
    net::WaitUntil([&] { return peer_->Ask("values " + std::to_string(id)) == stored; }, 5);
    EXPECT_EQ(peer_->Ask("values " + std::to_string(id)), stored);
  }
  QTemporaryDir dir_;
  std::unique_ptr<net::test::GuardedPeer> peer_;
  platform::dialogs::ScriptedAnswers answers_;
};

// The other copy holds the record when the window opens (shown, not editable), then saves
// a new name and lets it go: the window shows the new name and may be edited; the city
// typed there and saved with OK joins the other copy's name in the serving copy's file.
TEST_F(SharedRecordFormTest, ASaveOfAnotherCopyReachesTheOpenRecordWindowAndItsEditKeepsIt) {
  Engine& e = Eng();
  const int32_t id = peer_->recordIds[0];
  const UserForm& form = e.FormTable[1];
  ASSERT_GE(form.elements.size(), 2u);

  ASSERT_EQ(peer_->Ask("lock " + std::to_string(id)), "OK");
  ASSERT_TRUE(net::WaitUntil([&] { return e.neGetRecordLockHolder(id) != -1; }, 5));
  RecordForm w;
  ASSERT_TRUE(w.InitRecsEdit({id}, id));
  w.show();
  ASSERT_NE(Box(w, 0), nullptr);
  ASSERT_NE(Box(w, 1), nullptr);
  EXPECT_EQ(Box(w, 0)->text(), "Room 1");
  EXPECT_TRUE(Box(w, 1)->isReadOnly());

  ASSERT_EQ(peer_->Ask("change " + std::to_string(id)), "OK");
  ASSERT_TRUE(net::WaitUntil([&] { return e.neGetRecordLockHolder(id) == -1; }, 5));
  EXPECT_EQ(Box(w, 0)->text(), "Room 1+");
  EXPECT_EQ(w.windowTitle().toStdString(), form.name + ": Room 1+");
  EXPECT_FALSE(Box(w, 1)->isReadOnly());
  ui::test::saveGallery(w, QStringLiteral("RecordForm"), QStringLiteral("changed_elsewhere"));

  TypeCityAndSaveBesideTheNewName(w, id);
  EXPECT_EQ(peer_->Ask("locks"), "LOCKS");
}

// The serving copy's file gains a new name while this copy still has the record in its
// cache (the notice of that change not heard yet): the window, opened again, shows the new
// name, and the city typed there is saved beside it instead of over an old copy.
TEST_F(SharedRecordFormTest, TheRecordWindowShowsWhatTheServingCopyHoldsWhenItTakesTheRecord) {
  Engine& e = Eng();
  const int32_t id = peer_->recordIds[0];
  const UserForm& form = e.FormTable[1];
  ASSERT_GE(form.elements.size(), 2u);

  RecordForm w;
  ASSERT_TRUE(w.InitRecsEdit({id}, id));
  w.show();
  ASSERT_NE(Box(w, 0), nullptr);
  EXPECT_EQ(Box(w, 0)->text(), "Room 1");
  w.findChild<QPushButton*>(QStringLiteral("OkButt"))->click();
  ASSERT_FALSE(w.isVisible());
  ASSERT_TRUE(net::WaitUntil([&] { return peer_->Ask("locks") == "LOCKS"; }, 5));

  // Written straight into the serving copy's file: no notice reaches this copy.
  ASSERT_EQ(peer_->Ask("touch " + std::to_string(id)), "OK");
  ASSERT_TRUE(w.InitRecsEdit({id}, id));
  w.show();
  EXPECT_EQ(Box(w, 0)->text(), "Room 1+");
  TypeCityAndSaveBesideTheNewName(w, id);
}

}  // namespace
}  // namespace qen::test
