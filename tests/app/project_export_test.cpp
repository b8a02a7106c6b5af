// The export of a conversation with versions and project settings: the shown path only, the
// project's instructions and pinned paths at the top only when they are set.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app.h"
#include "tests/support/json_lists.h"
#include "tests/support/temp_home.h"

using calyra::testing::messageRows;

namespace calyra {
namespace {

history::Message message(std::string id, std::string projectId, std::string role,
                         std::string content) {
  history::Message m;
  m.ID = std::move(id);
  m.ProjectID = std::move(projectId);
  m.Role = std::move(role);
  m.Content = std::move(content);
  return m;
}

TEST(ProjectExport, ShownPathWithInstructionsAndPinnedPathsOnlyWhenSet) {
  calyra::testing::TempHome home;
  App app;
  ASSERT_TRUE(app.startupStores(Context{}));
  for (const char* id : {"plain", "set"}) {
    history::Project p;
    p.ID = id;
    p.Name = id;
    ASSERT_TRUE(app.CreateProject(p));
    ASSERT_TRUE(app.AddMessageAfter(message(std::string(id) + "-u", id, "user", "Hi"), ""));
    ASSERT_TRUE(app.AddMessageAfter(message(std::string(id) + "-a", id, "assistant", "Hello"),
                                    std::string(id) + "-u"));
  }
  ASSERT_TRUE(app.EditMessage("set-u", message("set-u2", "set", "user", "Hi again")));
  ASSERT_TRUE(app.SetProjectInstructions("set", "Use Debian."));
  ASSERT_TRUE(app.SetPinnedPaths("set", {"/etc/hosts", "/srv"}));

  EXPECT_EQ(app.ExportChat(*messageRows(app.GetMessagesEncoded("plain"))),
            "### user\n\nHi\n\n---\n\n### assistant\n\nHello\n\n---\n\n");
  EXPECT_EQ(app.ExportChat(*messageRows(app.GetMessagesEncoded("set"))),
            "### instructions\n\nUse Debian.\n\n---\n\n"
            "### pinned paths\n\n- /etc/hosts\n- /srv\n\n---\n\n"
            "### user\n\nHi again\n\n---\n\n");
  // Emptied again: the top goes with them.
  ASSERT_TRUE(app.SetProjectInstructions("set", ""));
  ASSERT_TRUE(app.SetPinnedPaths("set", {}));
  EXPECT_EQ(app.ExportChat(*messageRows(app.GetMessagesEncoded("set"))),
            "### user\n\nHi again\n\n---\n\n");
}

}  // namespace
}  // namespace calyra
