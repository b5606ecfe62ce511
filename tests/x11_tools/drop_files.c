/* Drops files on an X11 window the way a file manager does: the XDND
 * protocol, offering the files as text/uri-list. Tests use it where no
 * pointer-driven drag can be made. Exit 0 when the window took the drop,
 * 1 when it refused or did not answer, 2 on a usage error. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>

/* State shared by the helpers: main sets all four before any send, wait or selection reply uses
   them. */
static Display* display;
static Window source;
static Window target;
static Atom xdnd_selection, uri_list;

static Atom atom(const char* name) { return XInternAtom(display, name, False); }

/* Each XDND client message carries the source window in data.l[0], so the target knows where to
   reply; l1 to l4 fill the type-specific slots. */
static void send_to_target(const char* type, long l1, long l2, long l3, long l4) {
  XEvent event = {0};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = atom(type);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)source;
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  XSendEvent(display, target, False, NoEventMask, &event);
  XFlush(display);
}

/* Hands the uri-list to whoever asks for the drag's data. */
static void answer_selection_request(XSelectionRequestEvent* request, const char* list) {
  XEvent reply = {0};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request->requestor;
  reply.xselection.selection = request->selection;
  reply.xselection.target = request->target;
  reply.xselection.time = request->time;
  /* A property of None tells the requestor the conversion failed; that is the answer to any
     selection other than XdndSelection or any target other than text/uri-list. */
  reply.xselection.property = None;
  if (request->selection == xdnd_selection && request->target == uri_list) {
    XChangeProperty(display, request->requestor, request->property, uri_list, 8, PropModeReplace,
                    (const unsigned char*)list, (int)strlen(list));
    reply.xselection.property = request->property;
  }
  XSendEvent(display, request->requestor, False, NoEventMask, &reply);
  XFlush(display);
}

/* The next client message of `type` for the source, answering data requests
 * on the way; 0 when none comes within five seconds. */
static int wait_for(const char* type, XEvent* out, const char* list) {
  /* Events that are neither data requests nor the wanted message are dropped. The five-second
     limit restarts whenever select sees traffic. */
  const Atom wanted = atom(type);
  for (;;) {
    /* XPending comes first because Xlib may already hold queued events that select on the socket
       would never report. */
    while (XPending(display) > 0) {
      XNextEvent(display, out);
      if (out->type == SelectionRequest) answer_selection_request(&out->xselectionrequest, list);
      if (out->type == ClientMessage && out->xclient.message_type == wanted) return 1;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(ConnectionNumber(display), &readable);
    struct timeval limit = {5, 0};
    if (select(ConnectionNumber(display) + 1, &readable, NULL, NULL, &limit) <= 0) return 0;
  }
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s WINDOW_ID FILE_URL...\n", argv[0]);
    return 2;
  }
  display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "cannot open display\n");
    return 1;
  }
  /* Base 0 accepts a hex id such as 0x3a00007 as well as a decimal one. */
  target = (Window)strtoul(argv[1], NULL, 0);
  /* One byte for the terminator plus two for each CRLF. For example, URLs of 9 and 10 characters
     give 1+11+12 = 24. calloc zeroes the buffer, so the first strcat starts from an empty string. */
  size_t size = 1;
  for (int i = 2; i < argc; ++i) size += strlen(argv[i]) + 2;
  char* list = calloc(size, 1);
  for (int i = 2; i < argc; ++i) {
    strcat(list, argv[i]);
    strcat(list, "\r\n");
  }

  const Window root = DefaultRootWindow(display);
  source = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  xdnd_selection = atom("XdndSelection");
  uri_list = atom("text/uri-list");
  /* Owning XdndSelection makes the target's data requests arrive here as SelectionRequest events. */
  XSetSelectionOwner(display, xdnd_selection, source, CurrentTime);

  XWindowAttributes attributes;
  XGetWindowAttributes(display, target, &attributes);
  int x = 0, y = 0;
  Window child;
  /* The centre of the target in root coordinates; a 200x100 window at (10,20) gives (110,70). */
  XTranslateCoordinates(display, target, root, attributes.width / 2, attributes.height / 2, &x, &y, &child);

  XEvent event;
  /* The high byte of l1 holds protocol version 5. Bit 0 stays clear, so the offered types are the
     ones in l2 to l4, which here is just text/uri-list. */
  send_to_target("XdndEnter", 5L << 24, (long)uri_list, None, None);
  /* x goes in the high 16 bits and y in the low 16, so (110,70) becomes (110<<16)|70. */
  send_to_target("XdndPosition", 0, ((long)x << 16) | (long)y, CurrentTime, (long)atom("XdndActionCopy"));
  if (!wait_for("XdndStatus", &event, list)) {
    fprintf(stderr, "the window did not answer the drag\n");
    return 1;
  }
  /* Bit 0 of the status flags is set only when the target will accept a drop. */
  if ((event.xclient.data.l[1] & 1) == 0) {
    send_to_target("XdndLeave", 0, 0, 0, 0);
    fprintf(stderr, "the window refused the drag\n");
    return 1;
  }
  send_to_target("XdndDrop", 0, CurrentTime, 0, 0);
  if (!wait_for("XdndFinished", &event, list)) {
    fprintf(stderr, "the window did not finish the drop\n");
    return 1;
  }
  /* Bit 0 of XdndFinished's l1 reports whether the target accepted the dropped data. */
  const int taken = (event.xclient.data.l[1] & 1) != 0;
  if (!taken) fprintf(stderr, "the window did not take the drop\n");
  XCloseDisplay(display);
  return taken ? 0 : 1;
}
