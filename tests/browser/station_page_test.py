#!/usr/bin/python3
"""The station page in a real browser: tarnelc --loop --serve on three virtual ports,
boards put on and taken off through their plug files, and Debian's chromium, headless
through chromium-driver, reading what the page shows: the tiles' states and texts, the
totals, the table of boards, the stream cut and taken up again, the station's end. A
screenshot of the page mid-run goes to the path given.

usage: station_page_test.py TARNELC IMAGE SCREENSHOT
"""
import os
import re
import selectors
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

TIMEOUT = 30


class Proxy:
    """A TCP relay between the browser and the station, so that the test can cut the
    page's stream as a network would, and refuse the page for a while."""

    def __init__(self, target_port):
        self.target = ("127.0.0.1", target_port)
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.pairs = []
        self.lock = threading.Lock()
        self.refusing = False
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            client, _ = self.listener.accept()
            if self.refusing:
                client.close()
                continue
            server = socket.create_connection(self.target)
            with self.lock:
                self.pairs.append((client, server))
            threading.Thread(target=self._relay, args=(client, server), daemon=True).start()

    def _relay(self, client, server):
        selector = selectors.DefaultSelector()
        selector.register(client, selectors.EVENT_READ, server)
        selector.register(server, selectors.EVENT_READ, client)
        try:
            while True:
                for key, _ in selector.select():
                    data = key.fileobj.recv(65536)
                    if not data:
                        return
                    key.data.sendall(data)
        except OSError:
            return
        finally:
            for s in (client, server):
                s.close()

    def cut(self):
        """Every connection dropped, and new ones refused until resume."""
        self.refusing = True
        with self.lock:
            for client, server in self.pairs:
                for s in (client, server):
                    try:
                        s.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass
            self.pairs = []

    def resume(self):
        self.refusing = False


def wait_for(what, check):
    end = time.monotonic() + TIMEOUT
    last = None
    while time.monotonic() < end:
        try:
            last = check()
            if last:
                return last
        except Exception as error:  # the page is being redrawn
            last = error
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what} (last: {last!r})")


def expect(condition, what):
    if not condition:
        raise AssertionError(what)


class Page:
    def __init__(self, driver):
        self.driver = driver

    def tile(self, station):
        return self.driver.find_element(By.CSS_SELECTOR, f'.tile[data-station="{station}"]')

    def tile_state(self, station):
        return self.tile(station).get_attribute("data-state")

    def tile_text(self, station, part):
        return self.tile(station).find_element(By.CLASS_NAME, part).text

    def total(self, name):
        return self.driver.find_element(By.ID, name).text

    def rows(self):
        rows = self.driver.find_elements(By.CSS_SELECTOR, "#last tr")
        return [[cell.text for cell in row.find_elements(By.TAG_NAME, "td")] for row in rows]

    def link(self):
        return self.driver.find_element(By.ID, "link").get_attribute("data-link")

    def await_state(self, station, state):
        wait_for(f"LPT{station} {state}", lambda: self.tile_state(station) == state)


def main():
    tarnelc, image, screenshot = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix="station-page-")
    plug = {n: os.path.join(work, f"lpt{n}.plug") for n in (1, 2, 3)}
    env = dict(os.environ)
    env["KESTO_ROOT"] = os.path.join(work, "root")
    os.mkdir(env["KESTO_ROOT"])
    env["KESTO_VIRTUAL_TARGET"] = ":".join(os.path.join(work, f"lpt{n}.state") for n in (1, 2, 3))
    # LPT3's board is a slow one, so that the screenshot catches it programming.
    env["KESTO_VIRTUAL_OPTIONS"] = ",".join(
        [f"{n}:plug={plug[n]}" for n in (1, 2, 3)] + ["3:latency=50000"])
    # The serial numbers come from a production store, so the totals show the first-pass
    # yield as well.
    env["XDG_STATE_HOME"] = os.path.join(work, "state")
    store = "sqlite:" + os.path.join(work, "line.db")
    station = subprocess.Popen(
        [tarnelc, "--loop", "-l", "1,2,3", "-p", image, "--serial", "0x7FF0:6:ascii",
         "--store", store, "--series", "page", "--series-start", "1000", "--serve", "0"],
        env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    found = re.match(r"tarnelc: the station page: http://127\.0\.0\.1:(\d+)/\n",
                     station.stderr.readline())
    expect(found, "tarnelc told no page address")
    proxy = Proxy(int(found.group(1)))

    options = Options()
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                     "--disable-dev-shm-usage", "--window-size=1280,900"):
        options.add_argument(argument)
    options.binary_location = os.environ.get("CHROMIUM", "/usr/bin/chromium")
    driver = webdriver.Chrome(
        service=Service(os.environ.get("CHROMEDRIVER", "/usr/bin/chromedriver")),
        options=options)
    try:
        driver.get(f"http://127.0.0.1:{proxy.port}/")
        page = Page(driver)
        wait_for("the page live", lambda: page.link() == "live")
        for n in (1, 2, 3):
            page.await_state(n, "waiting")
            expect(page.tile_text(n, "name") == f"LPT{n}", f"LPT{n}'s tile is named")
            expect(page.tile_text(n, "state") == "○ WAITING", "a waiting tile says so")
        expect(page.total("boards") == "0" and page.total("yield") == "–", "no boards yet")
        expect(page.total("first-pass-yield") == "–", "no first pass yet")

        # A good board on LPT1, one with a stuck bit on LPT2.
        open(plug[1], "w").close()
        with open(plug[2], "w") as f:
            f.write("stuck=0x0081:0x01")
        page.await_state(1, "passed")
        page.await_state(2, "failed")
        expect(page.tile_text(1, "state") == "✔ PASSED", "a passed tile says so")
        expect(page.tile_text(1, "board").startswith("Board 1 · serial 100"),
               "the passed board's number and serial: " + page.tile_text(1, "board"))
        expect(re.fullmatch(r"\d+\.\d s", page.tile_text(1, "elapsed")), "its time is shown")
        expect(page.tile_text(2, "state") == "✖ FAILED", "a failed tile says so")
        expect(page.tile_text(2, "message") == "Verify failed!", "the reason is shown")
        expect(page.tile_text(2, "difference").startswith("0x0081: expected 0x"),
               "the first difference is shown: " + page.tile_text(2, "difference"))
        wait_for("the totals", lambda: page.total("boards") == "2")
        expect(page.total("passed") == "1" and page.total("failed") == "1", "passed and failed")
        expect(page.total("yield") == "50.0 %", "the yield: " + page.total("yield"))
        expect(page.total("first-pass-yield") == "50.0 %",
               "the first-pass yield: " + page.total("first-pass-yield"))
        expect(re.fullmatch(r"\d+\.\d s", page.total("mean")), "the mean cycle time")
        rows = page.rows()
        expect(len(rows) == 2, f"two boards listed: {rows}")
        expect({row[0] for row in rows} == {"LPT1", "LPT2"}, f"their stations: {rows}")
        failed_row = next(row for row in rows if row[0] == "LPT2")
        expect(failed_row[3] == "✖ Failed" and failed_row[5].startswith("Verify failed!"),
               f"the failed board's row: {failed_row}")

        # LPT3's slow board, caught programming for the screenshot.
        open(plug[3], "w").close()
        page.await_state(3, "programming")
        wait_for("LPT3's bar", lambda: int(
            page.tile(3).find_element(By.CSS_SELECTOR, ".bar div").value_of_css_property("width")
            .removesuffix("px").split(".")[0]) > 0)
        expect(page.tile_text(3, "state") == "▶ PROGRAMMING", "a programming tile says so")
        expect(page.tile_text(3, "step") != "", "the step is shown")
        expect(re.fullmatch(r"\d+\.\d s · \d+ %", page.tile_text(3, "elapsed")),
               "its time and share done: " + page.tile_text(3, "elapsed"))
        driver.save_screenshot(screenshot)

        # The stream cut and the page refused: it says it lost the station. Meanwhile
        # LPT1's board is changed and passes; the page, back, shows it.
        proxy.cut()
        wait_for("the page to say it lost the station", lambda: page.link() == "lost")
        expect("Lost the station" in driver.find_element(By.ID, "link").text, "lost, in words")
        os.remove(plug[1])
        time.sleep(1)
        open(plug[1], "w").close()
        wait_for("LPT1's second board", lambda: re.search(
            r"LPT1: Board 2, serial number \d+: Operation completed successfully!",
            station_lines(station)))
        proxy.resume()
        wait_for("the page live again", lambda: page.link() == "live")
        wait_for("LPT1's second board on the page",
                 lambda: page.tile_state(1) == "passed" and
                 page.tile_text(1, "board").startswith("Board 2"))
        page.await_state(3, "passed")
        wait_for("four boards", lambda: page.total("boards") == "4")
        expect(page.total("yield") == "75.0 %", "the yield: " + page.total("yield"))
        expect(page.total("first-pass-yield") == "75.0 %",
               "the first-pass yield: " + page.total("first-pass-yield"))
        expect(len(page.rows()) == 4, f"four boards listed: {page.rows()}")

        # The station ends: every tile stopped, then the page says it lost the station.
        station.send_signal(signal.SIGINT)
        for n in (1, 2, 3):
            page.await_state(n, "stopped")
        expect(page.tile_text(2, "state") == "■ STOPPED", "a stopped tile says so")
        wait_for("the page to say it lost the station", lambda: page.link() == "lost")
        status = station.wait(TIMEOUT)
        out = station_lines(station)
        expect(status == 1, f"a board failed: exit status 1, not {status}")
        expect(out.rstrip("\n").endswith("Boards: 3 passed, 1 failed"), "the totals:\n" + out)
    finally:
        driver.quit()
        if station.poll() is None:
            station.kill()
    print("the station page showed every board; screenshot:", screenshot)


_seen = []


def station_lines(station):
    """What tarnelc has printed so far (read without waiting for more)."""
    os.set_blocking(station.stdout.fileno(), False)
    chunk = station.stdout.read()
    if chunk:
        _seen.append(chunk)
    return "".join(_seen)


if __name__ == "__main__":
    main()
