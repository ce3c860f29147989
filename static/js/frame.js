// Entry module of every full page: wires the parts of the site frame that
// are on this page. Bootstrap's bundle (a deferred classic script placed
// before this module) has run by now and provides window.bootstrap.

import { leaveGuarded } from './leave-guard.js';
import { markCurrentLinks } from './nav.js';
import { wireSignIn, wireSignOut } from './session.js';

markCurrentLinks(document);

const signInForm = document.getElementById('signin-form');
if (signInForm) {
  wireSignIn(signInForm, document.getElementById('signin-error'));
}

const signOutButton = document.getElementById('signout-button');
if (signOutButton) {
  // Signing out leaves the page: a run or a form that holds what was
  // entered asks first.
  wireSignOut(signOutButton, leaveGuarded);
}
