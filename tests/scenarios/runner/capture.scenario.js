// The host's views: the front window's type, folder 7 and saving the front view as a picture, as the
// fixture add-on asks for them (PNG for a 2D window, JPEG for a 3D one); a failing 'SAVE' answers
// its code.

host.chooseMenuItem(1);
host.waitIdle();
const captures = [];
page.define('receiveCapture', (text) => { captures.push(text); });

// The add-on receives each call later, on the main loop: wait for its answer before changing the
// front window.
const capture = () => {
  const before = captures.length;
  page.sketchup.capture();
  host.waitFor(() => captures.length > before, 5000, 'the capture');
};
capture();
host.setFrontWindow('3d');
capture();
host.setFrontWindow(15);
capture();
checkMatch(captures[0], /^1 png [1-9]\d+$/, 'a floor plan saves as PNG');
checkMatch(captures[1], /^4 jpeg [1-9]\d+$/, 'a 3D window saves as JPEG');
checkMatch(captures[2], /^15 jpeg /, 'window type 15 is 3D too');
checkEqual(host.savedPictures().length, 3, 'the host wrote three pictures');
check(host.savedPictures().every((p) => p.startsWith(host.hostFolder + '/')), 'into folder 7');

host.failService('SAVE', -2130312312);
capture();
checkEqual(captures[3], '15 error -2130312312', 'a failing save answers its code');
