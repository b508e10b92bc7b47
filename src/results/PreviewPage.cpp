/*
 * Assembles the preview document as one string: a fixed style sheet, an img pointing at the given
 * file, and an inline script that fits, zooms and pans the image with CSS transforms. The script
 * keeps a scale and a translation tx, ty, and every change goes through apply, which clamps the
 * translation before writing the transform. fit recomputes the base scale and centres the image;
 * it runs on image load, window resize and double click.
 */
#include "results/PreviewPage.hpp"

namespace {

// With the transform origin at 0 0, the script's translate is the image's top-left corner in view
// pixels. Hidden overflow and disabled selection keep a drag from scrolling or selecting.
constexpr const char* kStyle = "*{margin:0;padding:0;box-sizing:border-box}"
                               "html,body{width:100%;height:100%;background:#F4EFE8;overflow:hidden}"
                               "#wrap{position:relative;width:100%;height:100%;overflow:hidden;cursor:grab}"
                               "#wrap.grabbing{cursor:grabbing}"
                               "#img{position:absolute;top:0;left:0;transform-origin:0 0;"
                               "user-select:none;-webkit-user-select:none}";

// Zoom runs from the fitted scale to 8 times it, 1.15 per wheel event; at least MARGIN pixels of the
// image (or all of it, or the whole view, when smaller) stay in view while panning.
constexpr const char* kScript =
    "(function(){"
    "var wrap=document.getElementById('wrap'),img=document.getElementById('img');"
    "var scale=1,baseScale=1,tx=0,ty=0,panning=false,px=0,py=0,ptx=0,pty=0,MARGIN=400;"
    "function ww(){return wrap.clientWidth;}"
    "function wh(){return wrap.clientHeight;}"
    "function nw(){return img.naturalWidth||ww();}"
    "function nh(){return img.naturalHeight||wh();}"
    "function clamp(){"
    "var dw=nw()*scale,dh=nh()*scale,w=ww(),h=wh();"
    "var mvX=Math.min(MARGIN,dw,w),mvY=Math.min(MARGIN,dh,h);"
    "tx=Math.min(w-mvX,Math.max(mvX-dw,tx));"
    "ty=Math.min(h-mvY,Math.max(mvY-dh,ty));}"
    "function apply(){clamp();"
    "img.style.transform='translate('+tx+'px,'+ty+'px) scale('+scale+')';}"
    "function fit(){"
    "var w=ww(),h=wh(),iw=nw(),ih=nh();"
    "img.style.width=iw+'px';img.style.height=ih+'px';"
    "baseScale=Math.min(w/iw,h/ih);scale=baseScale;"
    "tx=(w-iw*scale)/2;ty=(h-ih*scale)/2;apply();}"
    "wrap.addEventListener('wheel',function(e){"
    "e.preventDefault();"
    "var r=wrap.getBoundingClientRect(),cx=e.clientX-r.left,cy=e.clientY-r.top;"
    "var factor=e.deltaY<0?1.15:1/1.15;"
    "var ns=Math.min(baseScale*8,Math.max(baseScale,scale*factor));"
    "if(ns===scale)return;"
    "tx=cx-(ns/scale)*(cx-tx);ty=cy-(ns/scale)*(cy-ty);scale=ns;"
    "if(scale<=baseScale*1.001)fit();else apply();"
    "},{passive:false});"
    "wrap.addEventListener('mousedown',function(e){"
    "if(e.button!==0&&e.button!==1)return;"
    "panning=true;wrap.className='grabbing';"
    "px=e.clientX;py=e.clientY;ptx=tx;pty=ty;e.preventDefault();});"
    "document.addEventListener('mousemove',function(e){"
    "if(!panning)return;"
    "tx=ptx+(e.clientX-px);ty=pty+(e.clientY-py);apply();});"
    "document.addEventListener('mouseup',function(){panning=false;wrap.className='';});"
    "document.addEventListener('dblclick',function(){fit();});"
    "if(img.complete&&img.naturalWidth)fit();else img.addEventListener('load',fit);"
    "window.addEventListener('resize',function(){fit();});"
    "})();";

} // namespace

std::string BuildPreviewPage(const std::string& imageFileName) {
    std::string page = "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"><style>";
    page += kStyle;
    page += "</style></head><body oncontextmenu=\"return false\"><div id=\"wrap\"><img id=\"img\" src=\"";
    // Resolved relative to the page file, so the image must sit in the same folder as the page.
    page += imageFileName;
    page += "\" alt=\"Result\" draggable=\"false\"></div><script>";
    // Wheel zoom keeps the point under the cursor fixed. With scale 1, tx 0 and the cursor at x
    // 100, one step up gives scale 1.15 and tx = 100 − 1.15 × 100 = −15, so image pixel 100 stays
    // at view x 100. Zooming back to within 0.1% of the base scale refits and recentres the image.
    page += kScript;
    page += "</script></body></html>";
    return page;
}
