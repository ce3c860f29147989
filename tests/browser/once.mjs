// A run and a comment are stored once, in headless Chromium. bob runs the
// case Login; during the run alice renames it to "Sign in". Reloaded, the
// run's address, which names the case's row, leads to "Sign in", whose
// start page offers the run kept in the tab, and so does the address under
// the new name, where the run is resumed and goes on to its summary. His
// double click on Save sends one request; its answer is lost on the way
// back, so the page says the server cannot be reached, and his second Save
// is answered as the first: protocol 1 saved, on the page of "Sign in". A
// comment double clicked and sent again after a lost answer likewise shows
// once. Run by runs_test.cpp:
//
//   node once.mjs <site URL> <screenshot folder>
//
// The site is AddShop's: alice ("correct horse") owns alice/Shop, whose case
// Login (newest version 3, two steps) bob ("battery staple") tests. Exits
// with 0 when every step held; otherwise prints the failed step and exits 1.

import { launch, scaled } from './chromium.mjs';
import { chooseResult, expectAddress, expectEqual, expectRunAddress, expectText, onPage, onStep, screenshots,
         signIn } from './expect.mjs';

const [site, shots] = process.argv.slice(2);
const shot = screenshots(shots);
const browser = await launch();
let step = 'signing in';
const pageErrors = [];

async function signedIn(user, password, path) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  page.setDefaultTimeout(scaled(20000));
  page.on('pageerror', (e) => pageErrors.push(`${user}: ${e.message}`));
  await page.goto(`${site}${path}`);
  await signIn(page, user, password);
  return page;
}

// Lets the requests that match through to the server, counting them; the
// first one's answer is held a moment (so that a second click would land
// while it is under way) and then lost on its way back to the page.
function loseFirstAnswer(page, matches) {
  const sent = [];
  page.route('**/*', async (route) => {
    const request = route.request();
    if (!matches(request)) return route.fallback();
    sent.push(request.postData() || '');
    if (sent.length > 1) return route.continue();
    await route.fetch();
    await new Promise((resolve) => setTimeout(resolve, scaled(500)));
    return route.abort('connectionreset');
  });
  return sent;
}

// The dialog that says the server cannot be reached shows and is closed.
async function closeUnreachable(page, name) {
  const dialog = page.locator('.modal.show');
  await dialog.waitFor({ state: 'visible' });
  await page.waitForFunction(() => document.querySelector('.modal.show')?.getAnimations({ subtree: true }).length === 0);
  await shot(page, name);
  await dialog.locator('.btn-close').click();
  await dialog.waitFor({ state: 'detached' });
  await page.locator('.modal-backdrop').waitFor({ state: 'detached' });
}

const texts = async (page, selector) => (await page.locator(selector).allTextContents()).map((t) => t.trim());

try {
  const bob = await signedIn('bob', 'battery staple', '/alice/Shop/testcases/Login/');

  step = 'starting the run and passing the first step';
  await bob.click('#button-execute');
  await onPage(bob, 'execution-start');
  await bob.selectOption('#execution-sut-version', '1.0');
  await bob.selectOption('#execution-sut-variant', 'Linux');
  await bob.click('#execution-start');
  await onStep(bob, 1);
  await chooseResult(bob, 1);
  await bob.click('#execution-next');
  await onStep(bob, 2);

  step = 'alice renaming the case during the run';
  const alice = await signedIn('alice', 'correct horse', '/alice/Shop/testcases/Login/');
  await alice.click('#button-edit');
  await alice.locator('[data-page="testcase-form"][data-mode="edit"]').waitFor();
  await alice.fill('#inputTestCaseName', 'Sign in');
  await alice.fill('#inputCommitMessage', 'A clearer name');
  await alice.check('#inputIsMinor');
  await alice.click('#button-save');
  await alice.locator('[data-page="testcase-show"][data-test="Sign in"]').waitFor();

  step = 'reloading the run after the rename';
  bob.once('dialog', (dialog) => dialog.accept());
  await bob.reload();
  await onPage(bob, 'execution-start', '[data-test="Sign in"]');
  await bob.locator('#execution-resume').waitFor({ state: 'visible' });
  await expectRunAddress(bob, '/alice/Shop/testcases/Login/execute', 3);
  await shot(bob, 'reloaded-after-rename');

  step = 'the run offered under the new name';
  await bob.goto(`${site}/alice/Shop/testcases/Sign%20in/execute?version=3`);
  await onPage(bob, 'execution-start', '[data-test="Sign in"]');
  await bob.locator('#execution-resume').waitFor({ state: 'visible' });
  await expectText(bob, '#execution-resume-where', 'Step 2 / 2');
  await bob.click('#execution-resume-run');
  await onStep(bob, 2);
  await expectRunAddress(bob, '/alice/Shop/testcases/Sign%20in/execute', 3);

  step = 'the run going on after the rename';
  await chooseResult(bob, 1);
  await bob.click('#execution-next');
  await onPage(bob, 'execution-summary');
  await expectRunAddress(bob, '/alice/Shop/testcases/Sign%20in/execute', 3);

  step = 'a double click on Save whose answer is lost';
  const saves = loseFirstAnswer(bob, (r) => r.method() === 'POST' && new URL(r.url()).pathname.endsWith('/execute') &&
                                            new URLSearchParams(r.postData() || '').get('step') === '3');
  await bob.dblclick('#execution-save');
  await closeUnreachable(bob, 'save-unreachable');
  expectEqual('the saves sent by the double click', saves.length, 1);
  await onPage(bob, 'execution-summary');

  step = 'saving again';
  await bob.click('#execution-save');
  await onPage(bob, 'testcase-show', '[data-test="Sign in"]');
  expectEqual('the saves sent', saves.length, 2);
  expectAddress(bob, '/alice/Shop/testcases/Sign%20in/');
  await expectText(bob, '#execution-saved', 'Protocol 1 saved.');
  expectEqual('the link to the saved protocol', await bob.getAttribute('#execution-saved [data-saved-link]', 'href'),
              '/alice/Shop/protocols/testcases/Sign%20in/1');
  await shot(bob, 'saved-after-rename');
  await bob.unrouteAll();

  step = 'a double click on the comment button whose answer is lost';
  const comments = loseFirstAnswer(bob, (r) => r.method() === 'PUT' && r.url().includes('/testcases/Sign%20in/'));
  await bob.fill('#commentText', 'Sign-in took a minute');
  await bob.dblclick('#comment-form [type="submit"]');
  await closeUnreachable(bob, 'comment-unreachable');
  expectEqual('the comments sent by the double click', comments.length, 1);
  await bob.click('#comment-form [type="submit"]');
  await bob.locator('#comment-list .vrn-comment').waitFor();
  expectEqual('the comments sent', comments.length, 2);
  expectEqual('the comments shown', await texts(bob, '#comment-list .vrn-comment-text'),
              ['Sign-in took a minute']);
  expectEqual('the comment field after the save', await bob.inputValue('#commentText'), '');
  await bob.unrouteAll();

  step = 'the page read again';
  await bob.reload();
  await onPage(bob, 'testcase-show', '[data-test="Sign in"]');
  expectEqual('the comments stored', await texts(bob, '#comment-list .vrn-comment-text'),
              ['Sign-in took a minute']);
  await shot(bob, 'comment-once');

  if (pageErrors.length) {
    step = 'running the page scripts';
    throw new Error(pageErrors.join('\n'));
  }
  console.log('stored the run and the comment once');
} catch (e) {
  console.error(`failed at ${step}: ${e.message}`);
  process.exitCode = 1;
} finally {
  await browser.close();
}
