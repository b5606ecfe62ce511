#include "webview/page_schemes.hpp"

#include <string>
#include <utility>

#include "config/embedded_files.hpp"
#include "webview/shell_state.hpp"

namespace brinmor::webview {
namespace {

// A stream over `bytes` that owns them until WebKit has read them.
GInputStream* stream_over(std::string bytes, gint64& size) {
  // The string moves to the heap so its buffer stays put; the GBytes free function below deletes
  // it, so the bytes live as long as anything still holds the GBytes, including the returned
  // stream.
  auto* owned = new std::string(std::move(bytes));
  size = static_cast<gint64>(owned->size());
  GBytes* wrapped = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(wrapped);
  // The memory stream holds its own reference to the bytes, so after dropping this one the stream
  // is what keeps the string alive.
  g_bytes_unref(wrapped);
  return stream;
}

// --- brinmorwrite:// — the embedded page files -------------------------------

void serve_page_file(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A null path becomes the empty string rather than a null pointer handed to the embedded-file
  // lookup.
  auto file = config::serve_embedded_file(g_shell->setup.context.files, path != nullptr ? path : "");
  if (!file) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No page file matches the request");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  gint64 size = 0;
  GInputStream* stream = stream_over(std::move(file->bytes), size);
  webkit_uri_scheme_request_finish(request, stream, size, file->content_type.c_str());
  g_object_unref(stream);
}

// --- other schemes: handed to the program's handlers on the main thread -------

std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return body;
  char buffer[16384];
  while (true) {
    gsize read = 0;
    // read_all fills the whole buffer unless the stream ends or fails, so a failure, an empty read
    // or a short read (below) each end the body; a 40000-byte body reads as 16384, 16384, then
    // 7232 bytes and stops.
    if (!g_input_stream_read_all(stream, buffer, sizeof buffer, &read, nullptr, nullptr) || read == 0) break;
    body.append(buffer, read);
    if (read < sizeof buffer) break;
  }
  g_object_unref(stream);
  return body;
}

void serve_program_scheme(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* handler = static_cast<const SchemeHandler*>(user_data);
  SchemeRequest incoming;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  incoming.method = method != nullptr ? method : "GET";
  incoming.uri = webkit_uri_scheme_request_get_uri(request);
  // Each header pair is appended to incoming.headers through the callback's data pointer; a
  // request without headers leaves that list empty.
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
          static_cast<Headers*>(data)->emplace_back(name, value);
        },
        &incoming.headers);
  }
  incoming.body = read_body(request);
  // The handler runs inside this callback, and the request is finished with its answer before the
  // callback returns.
  SchemeResponse answer = (*handler)(incoming);

  gint64 size = 0;
  GInputStream* stream = stream_over(std::move(answer.body), size);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    // A Content-Type header, matched in any letter case, also sets the response's content type,
    // and it is still kept among the headers.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
    }
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

void register_schemes(WebKitWebContext* context) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_web_context_register_uri_scheme(context, "brinmorwrite", serve_page_file, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(security, "brinmorwrite");
  // `handler` refers into the shell's scheme list, and its address becomes the callback's user
  // data, so that list must not be resized or freed while the context can still serve requests.
  for (auto& [scheme, handler] : g_shell->setup.schemes) {
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_program_scheme, &handler, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
}

}  // namespace brinmor::webview
