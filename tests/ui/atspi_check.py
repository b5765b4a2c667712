#!/usr/bin/python3
"""Checks the application through the platform's accessibility tree (AT-SPI).

Run inside an X server and a D-Bus session (atspi_check.sh sets both up).
Starts a stand-alone built-in backend with one agent account, then the
application on it; every control on the sign-in screen and on the main screen
must carry an accessible name, and the four tabs must be named by their labels.
The agent signs in through the accessibility interface, as a screen reader would.
"""
import json
import os
import subprocess
import sys
import tempfile
import time
import urllib.request

import pyatspi

APP, SERVER = sys.argv[1], sys.argv[2]
EMAIL, PASSWORD = "agent@example.com", "secret-pass-1"
TABS = ["الرئيسية", "تسليم العوائل", "المتعهدين", "الأرشيف"]
CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_TEXT,
    pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER,
}


def wait_for(what, predicate, timeout=30.0):
    end = time.time() + timeout
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.2)
    names = [a.name for a in pyatspi.Registry.getDesktop(0) if a is not None]
    sys.exit(f"atspi: timed out waiting for {what} (applications: {names})")


def nodes(root):
    stack = [root]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        yield node
        try:
            stack.extend(node[i] for i in range(node.childCount))
        except Exception:
            pass


def shown(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def dump(app):
    for node in nodes(app):
        if shown(node):
            print(node.getRoleName(), repr(node.name))


def is_page(node):
    # Qt reports a whole Page with the page-tab role too; a tab button has no children.
    return node.getRole() == pyatspi.ROLE_PAGE_TAB and node.childCount > 0


def unnamed_controls(app):
    bad = []
    for node in nodes(app):
        if node.getRole() in CONTROLS and shown(node) and not is_page(node) and not (node.name or "").strip():
            bad.append(f"{node.getRoleName()} without a name")
    return bad


def find(app, role, name=None):
    for node in nodes(app):
        if node.getRole() == role and shown(node) and (name is None or node.name == name):
            return node
    return None


def click(node):
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(x + w // 2, y + h // 2, "b1c")


def type_into(field, text):
    try:
        field.queryEditableText().setTextContents(text)
        return
    except NotImplementedError:
        pass
    # Qt Quick's text fields offer no editable-text interface: click and type.
    x, y, w, h = field.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(x + w // 2, y + h // 2, "b1c")
    time.sleep(0.5)
    pyatspi.Registry.generateKeyboardEvent(0, text, pyatspi.KEY_STRING)
    time.sleep(0.3)


def main():
    work = tempfile.mkdtemp()
    server = subprocess.Popen([SERVER, "-d", os.path.join(work, "db.sqlite"), "--data-dir", work, "-p", "0"],
                              stdout=subprocess.PIPE, text=True)
    try:
        url = server.stdout.readline().strip()
        key = server.stdout.readline().strip()
        request = urllib.request.Request(
            url + "/auth/v1/signup", method="POST",
            data=json.dumps({"email": EMAIL, "password": PASSWORD}).encode(),
            headers={"apikey": key, "Authorization": "Bearer " + key, "Content-Type": "application/json"})
        urllib.request.urlopen(request).read()

        env = dict(os.environ, SUNBULON_BACKEND_URL=url, SUNBULON_ANON_KEY=key,
                   XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_DATA_HOME=os.path.join(work, "data"),
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        env.pop("QT_QPA_PLATFORM", None)
        app_process = subprocess.Popen([APP], env=env, stdout=subprocess.DEVNULL)
        try:
            desktop = pyatspi.Registry.getDesktop(0)
            app = wait_for("the application on the accessibility bus",
                           lambda: next((a for a in desktop if a is not None and a.name == "sunbulon"), None))
            # Signed out: the sign-in screen, and no tab bar.
            fields = wait_for("the sign-in fields", lambda: [n for n in nodes(app)
                              if n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_ENTRY)
                              and shown(n)] or None)
            if os.environ.get("ATSPI_DUMP"):
                dump(app)
            problems = ["sign-in screen: " + p for p in unnamed_controls(app)]
            if any(n.getRole() == pyatspi.ROLE_PAGE_TAB and shown(n) and not is_page(n) for n in nodes(app)):
                problems.append("sign-in screen: a tab bar is shown")

            email = next((f for f in fields if f.getRole() != pyatspi.ROLE_PASSWORD_TEXT), None)
            password = next((f for f in fields if f.getRole() == pyatspi.ROLE_PASSWORD_TEXT), None) or fields[-1]
            type_into(email, EMAIL)
            type_into(password, PASSWORD)
            button = find(app, pyatspi.ROLE_PUSH_BUTTON, "دخول")
            if not button:
                sys.exit("atspi: no button named \"دخول\" on the sign-in screen")
            # Qt 6.4's "Press" action does not click a Qt Quick button (seen
            # here): click where the accessibility tree says the button is.
            click(button)

            tabs = wait_for("the main screen's tabs",
                            lambda: [n.name for n in nodes(app)
                                     if n.getRole() == pyatspi.ROLE_PAGE_TAB and shown(n) and not is_page(n)] or None)
            if sorted(tabs) != sorted(TABS):
                problems.append(f"main screen: tabs named {tabs}, expected {TABS}")
            if os.environ.get("ATSPI_DUMP"):
                dump(app)
            problems += ["main screen: " + p for p in unnamed_controls(app)]

            # A tab reached through the tree opens its screen.
            click(find(app, pyatspi.ROLE_PAGE_TAB, "الأرشيف"))
            wait_for("the archive tab", lambda: find(app, pyatspi.ROLE_LABEL, "الأرشيف"))
        finally:
            app_process.terminate()
            app_process.wait(10)
    finally:
        server.terminate()
        server.wait(10)

    if problems:
        print("\n".join(problems))
        sys.exit(1)
    print("atspi: every shown control is named; tabs:", ", ".join(TABS))


main()
