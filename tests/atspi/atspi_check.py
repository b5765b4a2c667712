#!/usr/bin/python3
"""Checks the application through the platform's accessibility tree (AT-SPI).

Run inside an X server and a D-Bus session (atspi_check.sh sets both up).
Starts a stand-alone built-in backend with one agent account and a few
families, then the application on it, and reads the tree as a screen reader
would:

- on the sign-in screen and on the main screen every shown control has a name,
  the password field is named while its text stays hidden, the four tabs are
  named by their labels;
- the agent signs in through the tree;
- on the families tab every family is a named row; after a search leaves one
  family, no other family is reported as showing anywhere in the tree;
- nothing reported as showing lies outside the window.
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
FAMILIES = [("أحمد جاسم", "4101"), ("باقر حسين", "4102"), ("زينب كاظم", "4103"), ("علي مهدي", "4104")]
SEARCHED = FAMILIES[2]
CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_TEXT,
    pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER,
    pyatspi.ROLE_LIST_ITEM,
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


def settled(predicate, timeout=15.0):
    """Waits until predicate() holds; False when it never did."""
    end = time.time() + timeout
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.2)
    return False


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


def role(node):
    """The node's role; None once the application has dropped it (a delegate
    pooled or destroyed while the tree is walked)."""
    try:
        return node.getRole()
    except Exception:
        return None


def shown(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def dump(app, title):
    print(f"--- {title}: what the tree reports as showing")
    for node in nodes(app):
        if shown(node):
            print(" ", node.getRoleName(), repr(node.name))


def is_page(node):
    # Qt reports a whole Page with the page-tab role too; a tab button has no children.
    try:
        return node.getRole() == pyatspi.ROLE_PAGE_TAB and node.childCount > 0
    except Exception:
        return False


def unnamed_controls(app):
    bad = []
    for node in nodes(app):
        if role(node) in CONTROLS and shown(node) and not is_page(node) and not (node.name or "").strip():
            bad.append(f"{node.getRoleName()} without a name")
    return bad


def extents(node):
    return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def outside_window(app):
    """Showing nodes that lie wholly outside the application's window."""
    frame = next((n for n in app if n is not None and role(n) == pyatspi.ROLE_FRAME), None)
    if frame is None:
        return []
    fx, fy, fw, fh = extents(frame)
    bad = []
    for node in nodes(frame):
        if node is frame or not shown(node):
            continue
        try:
            x, y, w, h = extents(node)
        except Exception:
            continue
        if w <= 0 or h <= 0:
            continue
        if x >= fx + fw or y >= fy + fh or x + w <= fx or y + h <= fy:
            bad.append(f"{node.getRoleName()} {node.name!r} reported as showing at {x},{y} outside the window")
    return bad


def find(app, wanted, name=None):
    for node in nodes(app):
        if role(node) == wanted and shown(node) and (name is None or node.name == name):
            return node
    return None


def click(node):
    x, y, w, h = extents(node)
    pyatspi.Registry.generateMouseEvent(x + w // 2, y + h // 2, "b1c")


def type_into(field, text):
    try:
        field.queryEditableText().setTextContents(text)
        return
    except NotImplementedError:
        pass
    # Qt Quick's text fields offer no editable-text interface: click and type.
    click(field)
    time.sleep(0.5)
    pyatspi.Registry.generateKeyboardEvent(0, text, pyatspi.KEY_STRING)
    time.sleep(0.3)


def snapshot(name):
    """The whole virtual screen as a picture, when ATSPI_SCREENSHOT_DIR asks for one."""
    folder = os.environ.get("ATSPI_SCREENSHOT_DIR")
    if folder:
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["import", "-window", "root", os.path.join(folder, name + ".png")], check=False)


def family_rows(app):
    return [n.name for n in nodes(app) if role(n) == pyatspi.ROLE_LIST_ITEM and shown(n)]


def rest(url, path, key, token, body, method="POST"):
    request = urllib.request.Request(
        url + path, method=method, data=json.dumps(body).encode(),
        headers={"apikey": key, "Authorization": "Bearer " + token, "Content-Type": "application/json"})
    return json.loads(urllib.request.urlopen(request).read() or b"null")


def seed_agent(url, key):
    """One agent past the first-run setup, with a few families."""
    rest(url, "/auth/v1/signup", key, key, {"email": EMAIL, "password": PASSWORD})
    session = rest(url, "/auth/v1/token?grant_type=password", key, key, {"email": EMAIL, "password": PASSWORD})
    token, user = session["access_token"], session["user"]["id"]
    rest(url, f"/rest/v1/profiles?id=eq.{user}", key, token, {"has_seen_setup_dialog": True}, method="PATCH")
    for name, card in FAMILIES:
        rest(url, "/rest/v1/subscribers", key, token, {
            "user_id": user, "headOfHouseholdName": name, "phone": "07700000000",
            "rationCardNumber": card, "familyMembers": ["رب الأسرة"], "status": "active", "notes": ""})


def check(app):
    problems = []
    verbose = bool(os.environ.get("ATSPI_DUMP"))

    # Signed out: the sign-in screen, and no tab bar.
    fields = wait_for("the sign-in fields", lambda: [n for n in nodes(app)
                      if role(n) in (pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_ENTRY)
                      and shown(n)] or None)
    if verbose:
        dump(app, "sign-in screen")
    snapshot("atspi-sign-in")
    problems += ["sign-in screen: " + p for p in unnamed_controls(app)]
    if any(role(n) == pyatspi.ROLE_PAGE_TAB and shown(n) and not is_page(n) for n in nodes(app)):
        problems.append("sign-in screen: a tab bar is shown")

    password = next((f for f in fields if f.getRole() == pyatspi.ROLE_PASSWORD_TEXT), None)
    email = next((f for f in fields if f is not password), None)
    if password is None:
        problems.append("sign-in screen: no password field (a field whose text is hidden)")
        password = fields[-1]
    elif password.name != "كلمة المرور":
        problems.append(f"sign-in screen: the password field is named {password.name!r}, expected 'كلمة المرور'")
    type_into(email, EMAIL)
    type_into(password, PASSWORD)
    try:
        typed = password.queryText().getText(0, -1)
    except Exception:
        typed = ""
    if PASSWORD in typed:
        problems.append("sign-in screen: the password field gives its text to the tree")
    button = find(app, pyatspi.ROLE_PUSH_BUTTON, "دخول")
    if not button:
        sys.exit("atspi: no button named \"دخول\" on the sign-in screen")
    # Qt 6.4's "Press" action does not click a Qt Quick button (seen
    # here): click where the accessibility tree says the button is.
    click(button)

    tabs = wait_for("the main screen's tabs",
                    lambda: [n.name for n in nodes(app)
                             if role(n) == pyatspi.ROLE_PAGE_TAB and shown(n) and not is_page(n)] or None)
    if sorted(tabs) != sorted(TABS):
        problems.append(f"main screen: tabs named {tabs}, expected {TABS}")
    if verbose:
        dump(app, "main screen")
    problems += ["main screen: " + p for p in unnamed_controls(app)]
    problems += ["main screen: " + p for p in outside_window(app)]

    # The families tab: every family a named row.
    click(find(app, pyatspi.ROLE_PAGE_TAB, "تسليم العوائل"))
    names = [name for name, _ in FAMILIES]
    rows = wait_for("the families' rows", lambda: (lambda r: r if sorted(r) == sorted(names) else None)(family_rows(app)))
    if verbose:
        dump(app, "families tab")
    snapshot("atspi-families")
    problems += ["families tab: " + p for p in unnamed_controls(app)]
    problems += ["families tab: " + p for p in outside_window(app)]

    # Searched down to one family: the others are no longer on screen, nor in the tree as showing.
    search = find(app, pyatspi.ROLE_TEXT, "ابحث بالاسم أو رقم البطاقة...")
    if search is None:
        sys.exit("atspi: no search field on the families tab")
    type_into(search, SEARCHED[1])
    # The list shrinks to the one family; a tree that keeps the others never gets there.
    settled(lambda: family_rows(app) == [SEARCHED[0]])
    rows = family_rows(app)
    if verbose:
        dump(app, "families tab after the search")
    snapshot("atspi-families-search")
    if rows != [SEARCHED[0]]:
        problems.append(f"families tab after a search for {SEARCHED[1]}: rows reported as showing {rows}, "
                        f"expected only {[SEARCHED[0]]}")
    for name, card in FAMILIES:
        if (name, card) == SEARCHED:
            continue
        for node in nodes(app):
            if shown(node) and (name in (node.name or "") or card in (node.name or "")):
                problems.append(f"families tab after the search: {node.getRoleName()} {node.name!r} "
                                f"of a family filtered out is reported as showing")
    problems += ["families tab after the search: " + p for p in unnamed_controls(app)]

    # A tab reached through the tree opens its screen.
    click(find(app, pyatspi.ROLE_PAGE_TAB, "الأرشيف"))
    wait_for("the archive tab", lambda: find(app, pyatspi.ROLE_LABEL, "سجل التوزيع"))
    problems += ["archive tab: " + p for p in unnamed_controls(app)]
    return problems


def main():
    work = tempfile.mkdtemp()
    server = subprocess.Popen([SERVER, "-d", os.path.join(work, "db.sqlite"), "--data-dir", work, "-p", "0"],
                              stdout=subprocess.PIPE, text=True)
    try:
        url = server.stdout.readline().strip()
        key = server.stdout.readline().strip()
        seed_agent(url, key)

        env = dict(os.environ, SUNBULON_BACKEND_URL=url, SUNBULON_ANON_KEY=key,
                   XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_DATA_HOME=os.path.join(work, "data"),
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        env.pop("QT_QPA_PLATFORM", None)
        app_process = subprocess.Popen([APP], env=env, stdout=subprocess.DEVNULL)
        try:
            desktop = pyatspi.Registry.getDesktop(0)
            app = wait_for("the application on the accessibility bus",
                           lambda: next((a for a in desktop if a is not None and a.name == "sunbulon"), None))
            problems = check(app)
        finally:
            app_process.terminate()
            app_process.wait(10)
    finally:
        server.terminate()
        server.wait(10)

    if problems:
        print("\n".join(problems))
        sys.exit(1)
    print("atspi: every shown control is named; the password field is named; tabs:", ", ".join(TABS),
          "; after a search only the family found is showing")


main()
