// A logged-in visitor meets pages of other sites, served by a second local server: they try to store a
// page, make a folder and log out with the browser's cached credentials, and a page or playlist planted in
// a share where anybody may upload tries to act as the visitor. On 127.0.0.1 (another port is another
// origin, "localhost" another site) the browser says where a request comes from; under the names
// files.test and evil.test, mapped to 127.0.0.1, it is a plain-HTTP host like a LAN address and says
// nothing of it.

import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { writeFile } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { assertNoProblems, entryLink, launchBrowser, openPage } from './support/browser.mjs';
import { ProgramFolder } from './support/program.mjs';

const USER = { username: 'alice', password: 'open sesame' };
const PLANTED = `<p id="state">script did not run</p><script>
const x = new XMLHttpRequest(); x.open('GET', '/priv/private.txt', false); x.send();
document.getElementById('state').textContent = 'leaked: ' + x.responseText;</script>`;

let program, server, browser, priv, open, other, otherPort;

// The other site (it sends no Referer): /navigate?to=URL goes there; /form?to=URL&target=T submits a GET
// form of URL's fields; /img and /iframe load URL hidden; /upload posts PLANTED as "pwn.html" to it.
function otherPage(url) {
  const literal = (text) => JSON.stringify(text).replace(/</g, '\\u003c');
  const attribute = (text) => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
  const to = url.searchParams.get('to');
  switch (url.pathname) {
    case '/navigate':
      return `<script>location.href = ${literal(to)};</script>`;
    case '/img':
      return `<img src="${attribute(to)}">`;
    case '/iframe':
      return `<iframe hidden src="${attribute(to)}"></iframe>`;
    case '/form': {
      const target = new URL(to);
      const fields = [...target.searchParams].map(
        ([name, value]) => `<input type="hidden" name="${attribute(name)}" value="${attribute(value)}">`,
      );
      const action = attribute(target.origin + target.pathname);
      const window = attribute(url.searchParams.get('target') ?? '_self');
      return `<form id="f" method="get" action="${action}" target="${window}">${fields.join('')}</form>
<script>f.submit();</script>`;
    }
  }
  return `<form id="f" method="post" enctype="multipart/form-data"><input type="file" name="uploadfile" id="u">
</form><script>const files = new DataTransfer();
files.items.add(new File([${literal(PLANTED)}], 'pwn.html', { type: 'text/html' }));
u.files = files.files; f.action = ${literal(to)}; f.submit();</script>`;
}

before(async () => {
  program = await ProgramFolder.create();
  priv = await program.share('priv');
  open = await program.share('open');
  await priv.write('private.txt', 'the private plan');
  program.user(USER.username, USER.password).rights(USER.username, 'priv', 'LDU');
  program.rights('.anonymous', 'priv', '').rights('.anonymous', 'open', 'LDU');
  server = await program.start();
  browser = await launchBrowser(['--host-resolver-rules=MAP files.test 127.0.0.1, MAP evil.test 127.0.0.1']);
  other = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html', 'Referrer-Policy': 'no-referrer' });
    response.end(otherPage(new URL(request.url, 'http://other')));
  });
  await new Promise((resolve) => other.listen(0, '127.0.0.1', resolve));
  otherPort = other.address().port;
});

after(async () => {
  await browser?.close();
  other?.close();
  try {
    await server?.stop();
  } finally {
    await program?.remove();
  }
});

// Stores a file in "open" as a script does (no browser headers: served).
async function plant(name, data) {
  const form = new FormData();
  form.append('uploadfile', new Blob([data]), name);
  const stored = await fetch(server.url('open/') + '?action=Upload&key=[9]', { method: 'POST', body: form });
  assert.equal(await stored.text(), 'OK');
}

// A page whose browser logged in to "priv" of the server at `base` first; `visit` opens the other site's
// page at `host`, which makes the browser request `target` (in any window), and gives the server's answer.
async function loggedIn(base) {
  const credentials = { ...USER, origin: new URL(base).origin };
  const { context, page, problems } = await openPage(browser, { httpCredentials: credentials });
  await page.goto(base + 'priv/');
  await page.locator('.user-name').waitFor();
  // The server's status, or why the browser kept the answer from the page (a picture's HTML answer).
  const answer = (target) =>
    new Promise((resolve) => {
      const settled = async (request) => {
        if (request.url() === target) {
          context.off('requestfinished', settled).off('requestfailed', settled);
          resolve((await request.response())?.status() ?? request.failure()?.errorText);
        }
      };
      context.on('requestfinished', settled).on('requestfailed', settled);
    });
  const visit = async (host, kind, target, extra = '') => {
    const answered = answer(target);
    await page.goto(`http://${host}:${otherPort}/${kind}?to=${encodeURIComponent(target)}${extra}`);
    return answered;
  };
  return { context, page, problems, answer, visit };
}

describe('on 127.0.0.1, where the browser says which site sent a request', () => {
  test('pages of another site cannot store a page, make a folder or log the visitor out', async () => {
    const { context, page, visit } = await loggedIn(server.base);
    for (const [host, kind, query] of [
      ['127.0.0.1', 'upload', '?action=Upload&key=[1]'],
      ['localhost', 'navigate', '?action=MakeDirectory&name=pwned'],
      ['localhost', 'navigate', '?action=Logout'],
    ]) {
      assert.equal(await visit(host, kind, server.url('priv/') + query), 403, query);
      await page.locator('#message-title').filter({ hasText: '403 Forbidden' }).waitFor();
    }
    assert.equal(existsSync(priv.file('pwn.html')) || existsSync(priv.file('pwned')), false);
    // Reading is not refused: a link from another site opens the folder page, still logged in.
    assert.equal(await visit('localhost', 'navigate', server.url('priv/')), 200);
    await page.locator('.user-name').waitFor();
    await context.close();
  });

  test('a page planted in a share runs no script with the server\u2019s origin', async () => {
    await plant('pwn.html', PLANTED); // where anybody may upload, a script stores the page
    const { context, page, visit } = await loggedIn(server.base);
    const answered = context.waitForEvent('response', (response) => response.url() === server.url('open/pwn.html'));
    await visit('localhost', 'navigate', server.url('open/pwn.html'));
    assert.equal((await answered).headers()['content-security-policy'], 'sandbox');
    await page.waitForLoadState('load');
    assert.equal(await page.locator('#state').textContent(), 'script did not run');
    await context.close();
  });
});

describe('under a name that is not local, where the browser says nothing of where a request comes from', () => {
  const files = () => `http://files.test:${server.port}/`;

  test('pages of another site cannot make a folder or log the visitor out', async () => {
    const { context, visit } = await loggedIn(files());
    for (const [kind, share, query, extra] of [
      ['navigate', 'priv', '?action=MakeDirectory&name=by-navigation'],
      ['form', 'priv', '?action=MakeDirectory&name=by-form'],
      ['form', 'priv', '?action=MakeDirectory&name=by-form-in-new-window', '&target=_blank'],
      ['img', 'open', '?action=MakeDirectory&name=by-image'],
      ['iframe', 'open', '?action=MakeDirectory&name=by-frame'],
      ['navigate', 'priv', '?action=Logout'],
    ]) {
      // A picture's answer reaches the server's 403 page to nobody: the browser blocks it as no picture.
      const refused = kind === 'img' ? 'net::ERR_BLOCKED_BY_ORB' : 403;
      assert.equal(await visit('evil.test', kind, files() + share + '/' + query, extra), refused, `${kind} ${query}`);
      const made = new URLSearchParams(query).get('name');
      if (made) {
        assert.equal(existsSync(path.join(share === 'priv' ? priv.path : open.path, made)), false, made);
      }
    }
    await context.close();
  });

  test('a link in a page planted in a share cannot make a folder as the visitor', async () => {
    await plant(
      'links.html',
      `<a id="full" href="/priv/?action=MakeDirectory&name=by-planted-link">a</a>
<a id="cut" referrerpolicy="origin" href="/priv/?action=MakeDirectory&name=by-planted-cut-link">b</a>`,
    );
    const { context, page, answer, visit } = await loggedIn(files());
    for (const link of ['full', 'cut']) {
      await visit('evil.test', 'navigate', files() + 'open/links.html');
      const answered = answer(new URL(await page.locator(`#${link}`).evaluate((a) => a.href)).href);
      await page.locator(`#${link}`).click();
      assert.equal(await answered, 403, link);
    }
    assert.equal(existsSync(priv.file('by-planted-link')) || existsSync(priv.file('by-planted-cut-link')), false);
    await context.close();
  });

  test('a playlist planted in a share is saved, not played with the visitor\u2019s credentials', async () => {
    const segment = files() + 'priv/?action=MakeDirectory&name=by-playlist';
    await plant('list.m3u8', `#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n${segment}\n#EXT-X-ENDLIST\n`);
    const { context, page, answer } = await loggedIn(files());
    const outcome = Promise.race([
      page.waitForEvent('download').then((download) => `saved as ${download.suggestedFilename()}`),
      answer(segment).then((status) => `played: ${status}`),
    ]);
    const playlist = encodeURIComponent(files() + 'open/list.m3u8');
    await page.goto(`http://evil.test:${otherPort}/navigate?to=${playlist}`, { waitUntil: 'commit' });
    assert.equal(await outcome, 'saved as list.m3u8');
    assert.equal(existsSync(priv.file('by-playlist')), false);
    await context.close();
  });

  test("the default skin's login, new folder, upload and logout still work", async () => {
    const upload = path.join(program.outsideFolder, 'up.txt');
    await writeFile(upload, 'from the upload window');
    const { context, page, problems } = await loggedIn(files());
    await page.locator('#mkdir-menu summary').click();
    await page.locator('#mkdir-name').fill('made here');
    await page.locator('#mkdir-name').press('Enter');
    await entryLink(page, 'made here').waitFor();

    await page.locator('#upload-button').click();
    const window = page.frameLocator('#upload-dialog-frame');
    await window.frameLocator('#upload-form-frame').locator('#uploadfile').setInputFiles(upload);
    await window.frameLocator('#upload-form-frame').locator('#upload-submit').click();
    await window.locator('#upload-done').waitFor({ state: 'visible' });
    assert.equal((await priv.read('up.txt')).toString(), 'from the upload window');
    await window.locator('#upload-done button').click();
    await entryLink(page, 'up.txt').waitFor();

    await page.getByRole('link', { name: 'Log out' }).click();
    await page.waitForURL(/\?action=Logout$/);
    assert.equal(await page.locator('#message-title').textContent(), 'Logout');
    assertNoProblems(problems);
    await context.close();
  });
});
