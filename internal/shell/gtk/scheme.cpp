/*
 * Answers the web view's requests for the page's files from memory and defines which addresses
 * count as the page's own. Once registerPageScheme has tied the scheme to onRequest, each request
 * is checked with isPageUri, looked up by path and finished through respond, with the file or a
 * 404.
 */
#include "internal/shell/gtk/scheme.h"

#include <string>

#include "internal/shell/gtk/gobject.h"
#include "internal/shell/page/files.h"

namespace calyra::shell::gtk {
namespace {

void respond(WebKitURISchemeRequest* request, int status, std::string_view mime, const void* data,
             std::size_t size) {
  // The stream neither copies nor frees the bytes, so they must outlive this call until WebKit has
  // read them; this is why the 404 text is static.
  auto stream = GObjectPtr<GInputStream>::adopt(
      g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), nullptr));
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), std::string(mime).c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void onRequest(WebKitURISchemeRequest* request, gpointer) {
  // The scheme serves one origin only: calyra://app/.
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // An empty or null path is looked up as "/".
  const page::File* file = uri && isPageUri(uri) ? page::find(path && *path ? path : "/") : nullptr;
  if (!file) {
    static constexpr std::string_view kNotFound = "404 not found\n";
    respond(request, 404, "text/plain; charset=utf-8", kNotFound.data(), kNotFound.size());
    return;
  }
  respond(request, 200, file->mime, file->bytes.data(), file->bytes.size());
}

}  // namespace

bool isPageUri(std::string_view uri) {
  if (uri.starts_with("blob:")) uri.remove_prefix(5);
  return uri.starts_with(kPageUri) || uri == kPageUri.substr(0, kPageUri.size() - 1);
}

void registerPageScheme(WebKitWebContext* context) {
  const std::string scheme(kScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), onRequest, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace calyra::shell::gtk
