// A GSI elevation file written by hand in the format the elevation files are read in, for the tests of the readers
// and of the views that take their ground from such files.
#pragma once

#include <string>

namespace dvtest {

/// A 5 m elevation file of the third-level square 5339-45-15 (35.675..35.68333 N, 139.6875..139.7 E): 4 columns x 3
/// rows listed from the north-west corner row by row (10..13, 20 / no data / 22, 23, 30..33); the second row's second
/// cell has no elevation. complete: the list holds every cell; else it ends one cell early, as some files do.
inline std::string ElevationSquareXml(bool complete) {
  std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<Dataset xmlns:gml="http://www.opengis.net/gml/3.2" gml:id="Dataset1">
<DEM gml:id="DEM001">
<mesh>53394515</mesh>
<coverage gml:id="DEM001-3">
<gml:boundedBy><gml:Envelope srsName="fguuid:jgd2011.bl">
<gml:lowerCorner>35.675 139.6875</gml:lowerCorner>
<gml:upperCorner>35.683333333 139.7</gml:upperCorner>
</gml:Envelope></gml:boundedBy>
<gml:gridDomain><gml:Grid dimension="2" gml:id="DEM001-4"><gml:limits><gml:GridEnvelope>
<gml:low>0 0</gml:low><gml:high>3 2</gml:high>
</gml:GridEnvelope></gml:limits><gml:axisLabels>x y</gml:axisLabels></gml:Grid></gml:gridDomain>
<gml:rangeSet><gml:DataBlock><gml:rangeParameters><gml:QuantityList uom="DEM構成点"/></gml:rangeParameters>
<gml:tupleList>
地表面,10.00
地表面,11.00
地表面,12.00
地表面,13.00
地表面,20.00
データなし,-9999.
地表面,22.00
地表面,23.00
地表面,30.00
地表面,31.00
地表面,32.00
)";
  if (complete) xml += "地表面,33.00\n";
  xml += R"(</gml:tupleList></gml:DataBlock></gml:rangeSet>
<gml:coverageFunction><gml:GridFunction><gml:sequenceRule order="+x-y">Linear</gml:sequenceRule>
<gml:startPoint>0 0</gml:startPoint></gml:GridFunction></gml:coverageFunction>
</coverage>
</DEM>
</Dataset>
)";
  return xml;
}

}  // namespace dvtest
