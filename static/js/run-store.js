// The copy of a run under way that outlives its page: a reload, a closed
// page or a crash of the tab leave it behind in the tab's sessionStorage,
// one per user, test and version (the signed-in user's name, the test's
// kind and row id, and the version it posts), and the start page of that
// run offers its user to go on from it, under whatever name the test has
// by then. The run drops it once it is saved or aborted. Only its user is
// offered a copy, whose name it would be stored under; a sign-out drops
// the copies of the user who signs out and leaves those that other users
// left in the tab. Nothing of it reaches the server.

const prefix = 'vrn-run:';

function userPrefix(user) {
  return `${prefix}${encodeURIComponent(user)}:`;
}

// test: "testcases/<row id>" or "testsequences/<row id>".
export function runStoreKey(user, test, version) {
  return `${userPrefix(user)}${test}?version=${version}`;
}

// A storage that is full or switched off keeps no copy; the run goes on.
export function keepRun(key, copy) {
  try {
    window.sessionStorage.setItem(key, JSON.stringify(copy));
  } catch {
    // nothing to keep it in
  }
}

// The copy kept under key, or null.
export function keptRun(key) {
  try {
    const text = window.sessionStorage.getItem(key);
    return text ? JSON.parse(text) : null;
  } catch {
    return null;
  }
}

export function dropRun(key) {
  try {
    window.sessionStorage.removeItem(key);
  } catch {
    // nothing was kept
  }
}

// Drops the copies of the user.
export function dropRunsOf(user) {
  const own = userPrefix(user);
  try {
    for (const key of Object.keys(window.sessionStorage)) {
      if (key.startsWith(own)) {
        window.sessionStorage.removeItem(key);
      }
    }
  } catch {
    // nothing was kept
  }
}
