/*
 * Builds the name-to-handler table through which the page reaches the application object. Each
 * line pairs a page-side name with a member function; addOperation wraps the function in a handler
 * that decodes its arguments and writes its result as JSON, both worked out from the function's
 * signature. A call arrives with the name as text, so changing a string here breaks callers that
 * still use the old one, while changing a parameter type changes what those callers must send.
 */
#include "app.h"
#include "internal/bridge/table.h"

namespace calyra::bridge {

// Every handler holds its own shared pointer to the app, so the app lives at least as long as the
// table or a copy of it. A method must be non-const to match addOperation's pointer type, and a
// name added twice would keep only the later handler.
Table appTable(const std::shared_ptr<App>& app) {
  Table t;
  addOperation(t, "GetSettings", app, &App::GetSettings);
  addOperation(t, "SaveSettings", app, &App::SaveSettings);
  addOperation(t, "SetAPIKey", app, &App::SetAPIKey);
  addOperation(t, "HasAPIKey", app, &App::HasAPIKey);
  addOperation(t, "CreateProject", app, &App::CreateProject);
  addOperation(t, "UpdateProject", app, &App::UpdateProject);
  addOperation(t, "DeleteProject", app, &App::DeleteProject);
  // The page's name differs from the method's here and for GetMessages; the string is what a call
  // must carry.
  addOperation(t, "ListProjects", app, &App::ListProjectsEncoded);
  addOperation(t, "GetProject", app, &App::GetProject);
  addOperation(t, "AddMessage", app, &App::AddMessage);
  addOperation(t, "GetMessages", app, &App::GetMessagesEncoded);
  addOperation(t, "GetCachedModels", app, &App::GetCachedModels);
  addOperation(t, "SearchMessages", app, &App::SearchMessages);
  addOperation(t, "SearchProjectMessages", app, &App::SearchProjectMessages);
  addOperation(t, "AddMessageAfter", app, &App::AddMessageAfter);
  addOperation(t, "EditMessage", app, &App::EditMessage);
  addOperation(t, "PlaceAnswer", app, &App::PlaceAnswer);
  addOperation(t, "RegenerateAnswer", app, &App::RegenerateAnswer);
  addOperation(t, "ChooseVersion", app, &App::ChooseVersion);
  addOperation(t, "GetVersions", app, &App::GetVersions);
  addOperation(t, "GetProjectSettings", app, &App::GetProjectSettings);
  addOperation(t, "SetProjectInstructions", app, &App::SetProjectInstructions);
  addOperation(t, "SetPinnedPaths", app, &App::SetPinnedPaths);
  addOperation(t, "AnalyzePath", app, &App::AnalyzePath);
  addOperation(t, "GetProvider", app, &App::GetProvider);
  addOperation(t, "SendMessage", app, &App::SendMessage);
  addOperation(t, "SendMessageStream", app, &App::SendMessageStream);
  addOperation(t, "CancelStream", app, &App::CancelStream);
  addOperation(t, "SendTurnStream", app, &App::SendTurnStream);
  addOperation(t, "CancelTurn", app, &App::CancelTurn);
  addOperation(t, "GetMessageDetails", app, &App::GetMessageDetails);
  addOperation(t, "ValidateProviderKey", app, &App::ValidateProviderKey);
  addOperation(t, "ListProviderModels", app, &App::ListProviderModels);
  addOperation(t, "ListCustomProviders", app, &App::ListCustomProviders);
  addOperation(t, "SaveCustomProvider", app, &App::SaveCustomProvider);
  addOperation(t, "RemoveCustomProvider", app, &App::RemoveCustomProvider);
  addOperation(t, "TestProviderConnection", app, &App::TestProviderConnection);
  addOperation(t, "SyncProviderModels", app, &App::SyncProviderModels);
  addOperation(t, "TakeCustomProvidersNotice", app, &App::TakeCustomProvidersNotice);
  addOperation(t, "ExportChat", app, &App::ExportChat);
  addOperation(t, "SaveProjectFiles", app, &App::SaveProjectFiles);
  addOperation(t, "GetVersion", app, &App::GetVersion);
  addOperation(t, "Greet", app, &App::Greet);
  return t;
}

}  // namespace calyra::bridge
