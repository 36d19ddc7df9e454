// The chart option of the mnemonic graphs; the main window replaces it with
// myChart.setOption(...) as Mnemonics are chosen and sampled.
var option = {};

// Up to ten charts share the view's height (their grids are placed in
// percent). More charts are placed in pixels, one under the other: the page
// then grows to hold them all and scrolls.
function fitGraphToOption(chart) {
  var setOption = chart.setOption;
  chart.setOption = function (next) {
    var graph = document.getElementById('graph');
    var grids = (next && next.grid) || [];
    var last = grids.length ? grids[grids.length - 1] : null;
    var wanted = '100%';
    if (last && typeof last.top === 'number' && typeof last.height === 'number') {
      // Room below the last grid for its axis labels and the zoom slider.
      wanted = Math.max(window.innerHeight, last.top + last.height + 90) + 'px';
    }
    if (graph.style.height !== wanted) {
      graph.style.height = wanted;
      chart.resize();
    }
    return setOption.apply(chart, arguments);
  };
}
