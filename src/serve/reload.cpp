/*
 * Tells open browser tabs to reload over WebSocket and supplies the page script that listens for
 * it. Each channel is served by a blocking handler: it vets the request, answers 101, lists a
 * duplicate of the socket in the shared ReloadClients and then reads until the peer leaves.
 * Broadcasts come from outside that handler and write to the duplicates, so the client list's
 * mutex guards both the list and the sends made once a channel is listed. Either side may drop an
 * entry first, and the entry's id settles who closes the duplicate.
 */
#include "src/serve/reload.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "base/json.h"
#include "src/core/log.h"
#include "src/serve/http_request.h"
#include "src/serve/http_response.h"
#include "src/serve/http_websocket.h"

namespace engine {
namespace {

// Tested before each read, so the last one may pass the limit by up to one buffer less a byte.
constexpr std::size_t kDrainLimit = 64 * 1024;

// The note about changed files survives the reload in sessionStorage: reload() stores it, and
// showNote() in the fresh page removes it before parsing, so it shows at most once and only within
// 20 seconds. A closed socket is retried after 800 ms; reconnecting alone does not reload the
// page.
constexpr std::string_view kClientScript = R"js((function () {
  "use strict";
  if (typeof window === "undefined" || typeof WebSocket === "undefined") return;
  if (/[?&]orvane_no_reload=1(&|$)/.test(window.location.search)) return;
  var KEY = "__orvane_reload";

  function showNote() {
    var raw;
    try {
      raw = window.sessionStorage.getItem(KEY);
      window.sessionStorage.removeItem(KEY);
    } catch (e) {
      return;
    }
    if (raw === null) return;
    var note;
    try {
      note = JSON.parse(raw);
    } catch (e) {
      return;
    }
    if (!note || typeof note !== "object") return;
    var took = Date.now() - note.at;
    if (!(took >= 0 && took < 20000)) return;
    var files = Array.isArray(note.files) ? note.files : [];
    var total = note.count || files.length;
    var desc = files.join(", ");
    if (total > files.length) desc += " (+" + (total - files.length) + " more)";
    if (!desc) desc = "project files";
    var text = "Reloaded: " + desc + " \u00b7 " + took + " ms";
    console.info("[Orvane] " + text);
    var show = function () {
      var el = document.createElement("div");
      el.setAttribute("role", "status");
      el.textContent = "\u21bb " + text;
      el.style.cssText =
        "position:fixed;left:12px;bottom:12px;z-index:2147483647;max-width:calc(100vw - 24px);" +
        "padding:8px 12px;border-radius:8px;background:#16110e;color:#f1eeea;" +
        "font:13px/1.4 monospace;box-shadow:0 8px 24px rgba(0,0,0,0.35);pointer-events:none;" +
        "opacity:0;transition:opacity 0.2s";
      document.body.appendChild(el);
      window.requestAnimationFrame(function () {
        el.style.opacity = "1";
        setTimeout(function () {
          el.style.opacity = "0";
          setTimeout(function () {
            el.remove();
          }, 250);
        }, 2800);
      });
    };
    if (document.body) show();
    else document.addEventListener("DOMContentLoaded", show);
  }

  function reload(msg) {
    try {
      window.sessionStorage.setItem(
        KEY,
        JSON.stringify({
          files: msg && Array.isArray(msg.files) ? msg.files : [],
          count: (msg && msg.count) || 0,
          at: Date.now()
        })
      );
    } catch (e) {}
    window.location.reload();
  }

  function connect() {
    var proto = window.location.protocol === "https:" ? "wss:" : "ws:";
    var url = proto + "//" + window.location.host + "/__orvane/dev/reload?clientKind=" + encodeURIComponent("browser");
    var ws;
    try {
      ws = new WebSocket(url);
    } catch (e) {
      setTimeout(connect, 800);
      return;
    }
    ws.onmessage = function (ev) {
      var msg;
      try {
        msg = JSON.parse(ev.data);
      } catch (e) {
        if (ev.data === "reload") reload(null);
        return;
      }
      if (msg && typeof msg === "object" && msg.type === "reload") reload(msg);
    };
    ws.onclose = function () {
      setTimeout(connect, 800);
    };
  }

  showNote();
  connect();
})();
)js";

// A fixed set, independent of the locale and well defined for negative char values, unlike
// std::isspace.
bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

// The whole value must be digits after one optional plus: "+250" gives 250 and "0" gives 0, while
// "250ms", "-1" and " 250" fall back to 300.
std::uint64_t debounce_from(const char* value) {
  constexpr std::uint64_t kDefault = 300;
  if (!value) return kDefault;
  std::string_view v(value);
  if (v.starts_with('+')) v.remove_prefix(1);
  if (v.empty()) return kDefault;
  std::uint64_t out = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return kDefault;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying. With out at 1844674407370955161, a next digit of 5
    // just fits the maximum, while 6 lowers the bound to 1844674407370955160 and gives the
    // default.
    if (out > (UINT64_MAX - digit) / 10) return kDefault;
    out = out * 10 + digit;
  }
  return out;
}

// The value of the first clientKind pair of the query, as written.
std::string client_kind(std::string_view target) {
  if (!base::is_valid_utf8(target)) return {};
  size_t q = target.find('?');
  if (q == std::string_view::npos) return {};
  std::string_view query = target.substr(q + 1);
  // The query also ends at a second '?' or at '#'. When neither is found, npos makes substr keep
  // everything.
  query = query.substr(0, query.find('?'));
  query = query.substr(0, query.find('#'));
  while (true) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    size_t eq = pair.find('=');
    // The first pair of that name decides, even with an empty value or no '='. Nothing is
    // percent-decoded.
    if (pair.substr(0, eq) == "clientKind") return eq == std::string_view::npos ? std::string() : std::string(pair.substr(eq + 1));
    if (amp == std::string_view::npos) return {};
    query.remove_prefix(amp + 1);
  }
}

// Takes over fd: draining ends by closing it, so callers must return at once. Closing with unread
// input can reset a TCP connection and lose the response before the peer reads it.
void refuse(int fd, std::uint16_t status, std::string_view message) {
  write_http_error(fd, status, message);
  drain_connection(fd);
}

// Appends a duplicate under the caller's lock; when the append itself fails (memory) the duplicate
// is closed instead and nothing is listed.
bool push_client_fd(ReloadClients& clients, int fd, std::uint64_t id) {
  try {
    clients.entries.push_back({fd, id});
    return true;
  } catch (...) {
    ::close(fd);
    return false;
  }
}

// Removes the channel's own entry; true when it was still listed (its duplicate is then closed).
bool unregister(ReloadClients& clients, std::uint64_t id) {
  // Searched by id because a descriptor number may be reused once a broadcast has closed the
  // duplicate. The caller holds the mutex.
  auto it = std::find_if(clients.entries.begin(), clients.entries.end(), [&](const auto& e) { return e.id == id; });
  if (it == clients.entries.end()) return false;
  ::close(it->fd);
  clients.entries.erase(it);
  return true;
}

// Zero seconds removes the deadline, so recv waits indefinitely.
void set_receive_timeout(int fd, int seconds) {
  timeval tv{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

}  // namespace

ReloadSettings reload_settings_from_env(bool refused, bool requested) {
  if (const char* raw = std::getenv("ORVANE_DEV_RELOAD"); raw && base::is_valid_utf8(raw)) {
    std::string_view v = trim(raw);
    // The variable can only raise a flag, never clear one: "1" with refused already true still
    // leaves reloading disabled. Unrecognised values change neither flag.
    if (v == "0" || equals_ignore_ascii_case(v, "false") || equals_ignore_ascii_case(v, "no")) refused = true;
    if (v == "1" || equals_ignore_ascii_case(v, "true") || equals_ignore_ascii_case(v, "yes")) requested = true;
  }
  return {debounce_from(std::getenv("ORVANE_DEV_RELOAD_DEBOUNCE_MS")), requested && !refused};
}

std::string_view reload_client_script() { return kClientScript; }

std::string inject_reload_script(std::string_view page) {
  std::string element = fmt::format("<script src=\"{}\"></script>", kReloadScriptPath);
  size_t at = page.rfind("</body>");
  std::string out;
  // Both branches add the element and one newline, so this is the exact final size.
  out.reserve(page.size() + element.size() + 1);
  if (at == std::string_view::npos) {
    out.append(page).append(element).push_back('\n');
  } else {
    out.append(page.substr(0, at)).append(element).append("\n").append(page.substr(at));
  }
  return out;
}

void drain_connection(int fd) {
  // The timeout applies to each recv, so every arriving chunk starts a new wait.
  set_receive_timeout(fd, kReceiveTimeoutSeconds);
  char buf[4096];
  std::size_t total = 0;
  while (total < kDrainLimit) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    // Covers the peer's end of stream (0) as well as the timeout and other errors (negative).
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// Owns fd on every path and occupies the calling thread for the channel's whole life. All checks
// come before the 101, while a plain HTTP error can still be sent.
void handle_reload_upgrade(int fd, std::string_view head, std::string_view target, ReloadState& state) {
  std::string origin = header_value(head, "origin");
  if (!origin.empty()) {
    std::string host = header_value(head, "host");
    if (!equals_ignore_ascii_case(origin, "http://" + host) && !equals_ignore_ascii_case(origin, "https://" + host))
      return refuse(fd, 403, fmt::format("Reload WebSocket is not available for origin {}", origin));
  }
  if (equals_ignore_ascii_case(client_kind(target), "desktop"))
    return refuse(fd, 403, "Reload WebSocket is not available for clientKind=desktop");
  if (!equals_ignore_ascii_case(header_value(head, "upgrade"), "websocket"))
    return refuse(fd, 400, "Expected WebSocket upgrade");
  std::string key = header_value(head, "sec-websocket-key");
  if (key.empty()) return refuse(fd, 400, "Missing Sec-WebSocket-Key");
  std::string answer = fmt::format(
      "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Accept: {}\r\n\r\n",
      websocket_accept(key));
  if (!send_all(fd, answer)) return refuse(fd, 500, "WebSocket handshake failed");

  // The channel lives as long as the tab: no receive deadline, but keep-alive probes find peers
  // that vanished without closing.
  set_receive_timeout(fd, 0);
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);

  // Zero marks a channel that is not listed; real ids start at 1.
  std::uint64_t id = 0;
  // With its own descriptor, a broadcast can close a failed entry without freeing the number this
  // thread is still reading. The minimum of 3 keeps clear of the standard streams. If duplication
  // fails, the channel is still read but gets no broadcasts.
  if (int dup = ::fcntl(fd, F_DUPFD_CLOEXEC, 3); dup >= 0) {
    std::lock_guard lock(state.clients->mutex);
    id = state.clients->next_id++;
    if (push_client_fd(*state.clients, dup, id))
      log_debug("Watch", fmt::format("browser connected ({} open)", state.clients->entries.size()));
    else
      id = 0;
  }

  auto receive = [fd](char* buf, std::size_t size) -> ssize_t {
    for (;;) {
      ssize_t n = ::recv(fd, buf, size, 0);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  };
  // Under the lock, like every send on the channel, so that a Pong never cuts into a broadcast frame.
  auto pong = [&](std::string_view payload) {
    std::lock_guard lock(state.clients->mutex);
    // Non-blocking because the mutex is held: waiting on one stalled tab would hold up every
    // broadcast.
    return send_all_nonblocking(fd, websocket_pong_frame(payload)).has_value();
  };
  ChannelEnd end = read_reload_channel(receive, pong);

  {
    // Unlisting and the close frame share one lock, so no broadcast can follow the close frame.
    // Closing the duplicate leaves fd usable for that last send.
    std::lock_guard lock(state.clients->mutex);
    if (id != 0) unregister(*state.clients, id);
    // Sent under the lock so that it never interleaves with a broadcast frame on the same socket.
    if (end.kind == ChannelEnd::Kind::CloseFrame) (void)send_all_nonblocking(fd, websocket_close_frame(end.code));
    else if (end.kind == ChannelEnd::Kind::ProtocolError) (void)send_all_nonblocking(fd, websocket_close_frame(1002));
  }
  ::close(fd);
}

// Only three names are sent, but count covers them all: for five files the script lists three and
// adds "(+2 more)".
std::string reload_message(const std::vector<std::string>& files) {
  std::string list;
  for (size_t i = 0; i < files.size() && i < 3; ++i) {
    if (i) list += ',';
    list += '"';
    for (char ch : files[i]) {
      // Where char is signed, bytes of multi-byte UTF-8 characters would be negative and pass the
      // test for control characters below. As unsigned values they are copied unchanged.
      unsigned char c = static_cast<unsigned char>(ch);
      switch (c) {
        case '\t': list += "\\t"; break;
        case '\n': list += "\\n"; break;
        case '\r': list += "\\r"; break;
        case '"': list += "\\\""; break;
        case '\\': list += "\\\\"; break;
        default:
          if (c < 32) list += fmt::format("\\u{:04x}", c);
          else list += ch;
      }
    }
    list += '"';
  }
  return fmt::format("{{\"type\":\"reload\",\"files\":[{}],\"count\":{}}}", list, files.size());
}

std::size_t broadcast_frame(ReloadClients& clients, std::string_view frame) {
  std::lock_guard lock(clients.mutex);
  std::vector<ReloadClients::Entry> kept;
  // Reserved before anything is closed, so push_back cannot throw midway and leave closed
  // descriptors in the list.
  kept.reserve(clients.entries.size());
  for (const auto& entry : clients.entries) {
    // A dropped channel's own thread still holds its socket; when it ends, unregister finds no
    // entry and does not close the duplicate again.
    if (send_all_nonblocking(entry.fd, frame)) kept.push_back(entry);
    else ::close(entry.fd);
  }
  clients.entries = std::move(kept);
  return clients.entries.size();
}

}  // namespace engine
